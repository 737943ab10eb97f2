// The log configuration push: bodies, parameter lines and the exchange.
#include "devices/log_config.h"

#include <variant>

#include "devices/module_names.h"
#include "norvane.h"
#include "output/pretty_print.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "service/call_service.h"

namespace norvane {
namespace {

// Builds the body with the modules member given by `addModules`; the writer orders the keys.
template <class AddModules>
std::string requestBody(const LogConfig& config, AddModules addModules) {
  // One document serves the whole body: addModules receives it too, so that a names array is built
  // in the same document as the members around it.
  json::Document document;
  std::vector<json::Field> members{
      {"application_id", document.string(config.applicationId)},
      {"device_serial", document.string(config.deviceSerial)},
      {"log_level", document.string(config.logLevel)},
      {"timeout_seconds", json::Value::integer(config.configTimeoutSeconds)},
  };
  // Each caller's addModules returns exactly one field, so a body carries either module_flags or
  // log_modules, not both.
  members.push_back(addModules(document));
  return json::toText(document.object(members), json::Layout::compact);
}

// The caller passes modulesPart complete with its key: "module_flags=5" and a 60-second timeout
// end the line with " module_flags=5 timeout=60s".
std::string parameterLine(const LogConfig& config, const std::string& modulesPart) {
  return "  application_id=" + config.applicationId + " device_serial=" + config.deviceSerial +
         " log_level=" + config.logLevel + " " + modulesPart +
         " timeout=" + std::to_string(config.configTimeoutSeconds) + "s\n";
}

// The body a push sends and the parameter line that announces it, in the modules' form.
struct Push {
  std::string body;
  std::string parameterLine;
};

// The modules a configuration enables: a 32-bit mask, or names as typed on the command line.
struct ModuleMask {
  std::uint32_t bits = 0;
};
struct TypedModuleNames {
  // Borrowed, not copied: the caller's text must stay alive until pushOf has cleaned it. This is
  // still the raw text, before splitting and upper-casing.
  std::string_view text;
};
using EnabledModules = std::variant<ModuleMask, TypedModuleNames>;

Expected<Push, Failure> pushOf(const LogConfig& config, const ModuleMask& mask) {
  return Push{.body = maskBody(config, mask.bits),
              .parameterLine = maskParameterLine(config, mask.bits)};
}

Expected<Push, Failure> pushOf(const LogConfig& config, const TypedModuleNames& typed) {
  const auto names = cleanModuleNames(typed.text);
  if (!names)
    return unexpected(Failure::fatal("ERROR: " + names.error()));
  return Push{.body = namesBody(config, *names),
              .parameterLine = namesParameterLine(config, *names)};
}

}  // namespace

std::string maskBody(const LogConfig& config, std::uint32_t moduleFlags) {
  return requestBody(config, [&](json::Document&) {
    // Written as an unsigned number so that a mask with its top bit set stays positive: bit 31
    // alone is sent as 2147483648.
    return json::Field{"module_flags", json::Value::unsignedInteger(moduleFlags)};
  });
}

std::string namesBody(const LogConfig& config, const std::vector<std::string>& names) {
  return requestBody(config, [&](json::Document& document) {
    // An empty list is still a valid push. A text such as ", ," is not empty itself but cleans to
    // no names, and the request then goes out with an empty log_modules array.
    return json::Field{"log_modules", document.stringArray(names)};
  });
}

std::string maskParameterLine(const LogConfig& config, std::uint32_t moduleFlags) {
  // The mask is shown in decimal, as in the body: bits 0 and 2 together read "module_flags=5".
  return parameterLine(config, "module_flags=" + std::to_string(moduleFlags));
}

std::string namesParameterLine(const LogConfig& config, const std::vector<std::string>& names) {
  return parameterLine(config, "modules=" + joinModuleNames(names));
}

namespace {

// Both forms of the push: only the body and the parameter line differ.
Expected<Ok, Failure> pushLogConfig(Runtime& runtime, const CallSettings& settings,
                                    const LogConfig& config, const EnabledModules& modules) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  // The body is serialised before anything is written.
  const auto push = std::visit([&](const auto& form) { return pushOf(config, form); }, modules);
  if (!push)
    return unexpected(push.error());
  const std::string url = client->baseUrl + "/log-config";
  runtime.console.err(requestLine("POST", url));
  runtime.console.err(push->parameterLine);
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "POST",
                             .url = url,
                             .body = push->body,
                             .failureLabel = "send log config",
                             .acceptedStatuses = kStatusOk});
  if (!answer)
    return unexpected(std::move(answer.error()));
  return prettyPrint(runtime.console, *answer, settings.pretty);
}

}  // namespace

Expected<Ok, Failure> doSendLogConfig(Runtime& runtime, const CallSettings& settings,
                                      const LogConfig& config, std::uint32_t moduleFlags) {
  // Wrapping the mask in its own type is what selects the mask overload of pushOf further down.
  return pushLogConfig(runtime, settings, config, ModuleMask{.bits = moduleFlags});
}

Expected<Ok, Failure> doSendLogConfigWithModules(Runtime& runtime, const CallSettings& settings,
                                                 const LogConfig& config,
                                                 std::string_view modulesText) {
  return pushLogConfig(runtime, settings, config, TypedModuleNames{.text = modulesText});
}

}  // namespace norvane
