// The log configuration push: bodies, parameter lines and the two exchanges.
#include "devices/log_config.h"

#include "devices/module_names.h"
#include "norvane.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "service/call_service.h"

namespace norvane {
namespace {

// Builds the body with the modules member given by `addModules`; the writer orders the keys.
template <class AddModules>
std::string requestBody(const LogConfig& config, AddModules addModules) {
  json::Document document;
  std::vector<json::Field> members{
      {"application_id", document.string(config.applicationId)},
      {"device_serial", document.string(config.deviceSerial)},
      {"log_level", document.string(config.logLevel)},
      {"timeout_seconds", json::Value::integer(config.configTimeoutSeconds)},
  };
  members.push_back(addModules(document));
  return json::toText(document.object(members), json::Layout::compact);
}

std::string parameterLine(const LogConfig& config, const std::string& modulesPart) {
  return "  application_id=" + config.applicationId + " device_serial=" + config.deviceSerial +
         " log_level=" + config.logLevel + " " + modulesPart +
         " timeout=" + std::to_string(config.configTimeoutSeconds) + "s\n";
}

// Both variants serialise their body before anything is written, then announce and send it.
Expected<json::JsonObject, Failure> push(Runtime& runtime, ServiceClient& client,
                                         const Credentials& credentials, const std::string& body,
                                         const std::string& parameters) {
  const std::string url = client.baseUrl + "/log-config";
  runtime.console.err("POST " + url + "\n");
  runtime.console.err(parameters);
  return callService(client, credentials.token,
                     {.method = "POST",
                      .url = url,
                      .body = body,
                      .failureLabel = "send log config",
                      .acceptedStatuses = kStatusOk});
}

}  // namespace

std::string maskBody(const LogConfig& config, std::uint32_t moduleFlags) {
  return requestBody(config, [&](json::Document&) {
    return json::Field{"module_flags", json::Value::unsignedInteger(moduleFlags)};
  });
}

std::string namesBody(const LogConfig& config, const std::vector<std::string>& names) {
  return requestBody(config, [&](json::Document& document) {
    return json::Field{"log_modules", document.stringArray(names)};
  });
}

std::string maskParameterLine(const LogConfig& config, std::uint32_t moduleFlags) {
  return parameterLine(config, "module_flags=" + std::to_string(moduleFlags));
}

std::string namesParameterLine(const LogConfig& config, const std::vector<std::string>& names) {
  return parameterLine(config, "modules=" + joinModuleNames(names));
}

Expected<json::JsonObject, Failure> doSendLogConfig(Runtime& runtime,
                                                    const Credentials& credentials,
                                                    const LogConfig& config,
                                                    std::uint32_t moduleFlags,
                                                    std::int64_t timeoutSeconds) {
  auto client = buildClient(runtime, credentials, timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  return push(runtime, *client, credentials, maskBody(config, moduleFlags),
              maskParameterLine(config, moduleFlags));
}

Expected<json::JsonObject, Failure> doSendLogConfigWithModules(Runtime& runtime,
                                                               const Credentials& credentials,
                                                               const LogConfig& config,
                                                               std::string_view modulesText,
                                                               std::int64_t timeoutSeconds) {
  auto client = buildClient(runtime, credentials, timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  const std::vector<std::string> names = cleanModuleNames(modulesText);
  return push(runtime, *client, credentials, namesBody(config, names),
              namesParameterLine(config, names));
}

}  // namespace norvane
