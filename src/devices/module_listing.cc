// The module listing and its module block.
#include "devices/module_listing.h"

#include <cmath>
#include <limits>

#include "norvane.h"
#include "output/pretty_print.h"
#include "platform/http/url.h"
#include "platform/http/url_query.h"
#include "platform/json/display_text.h"
#include "service/call_service.h"

namespace norvane {
namespace {

// Lists a device's modules: doListModules builds the client, derives the query URL from its base
// URL, sends a GET, prints the answer and then a readable block on standard error. moduleBlock
// makes that block from the same answer, with moduleLine for each object element and bitNumber for
// its bit. Data of an unexpected shape does not fail the run; it shortens the block or leaves it
// out. This width pads the names so that the bit numbers line up.
constexpr std::size_t kNameWidth = 16;

std::string moduleLine(const json::Value& module) {
  const json::Value* name = module.find("name");
  const json::Value* bit = module.find("bit");
  // A bit that is missing or not a number, such as the string "3", leaves just the name, unpadded
  // because nothing follows it.
  if (!bit || bit->kind() != json::Kind::number)
    return "  " + json::formatString(name) + "\n";
  return "  " + json::formatString(name, kNameWidth) + " (bit " +
         std::to_string(bitNumber(bit->asNumber())) + ")\n";
}

}  // namespace

std::int64_t bitNumber(double bit) {
  // 2^63 is exact as a double; every double below it converts without overflow.
  constexpr double kLimit = 9223372036854775808.0;
  // Converting a double outside the target range is undefined behaviour, so the range is tested
  // before the cast. The limit is one above the largest 64-bit integer, hence >= and not >.
  if (bit >= kLimit)
    return std::numeric_limits<std::int64_t>::max();
  if (bit <= -kLimit)
    return std::numeric_limits<std::int64_t>::min();
  // NaN compares false in both tests above, so it gets this far and needs its own answer before
  // the cast.
  if (std::isnan(bit))
    return 0;
  return static_cast<std::int64_t>(bit);
}

std::string moduleBlock(const json::JsonObject& answer) {
  const json::Value* modules = answer.find("modules");
  // The empty text tells doListModules to print no block, unlike an empty array, which gets a
  // message of its own.
  if (!modules || modules->kind() != json::Kind::array)
    return {};
  const auto elements = modules->elements();
  if (elements.empty())
    return "\n\u2192 No log modules found for this device.\n";
  // The count covers elements the loop skips: two objects and a string give "3 module(s)" and two
  // lines.
  std::string block = "\n\u2192 " + std::to_string(elements.size()) + " module(s) available:\n";
  for (const json::Value& element : elements) {
    if (element.kind() == json::Kind::object)
      block.append(moduleLine(element));
  }
  block.append("\nUse --modules NAME1,NAME2 with --send-log-config to enable specific modules.\n");
  return block;
}

Expected<std::string, Failure> deviceModulesUrl(std::string_view baseUrl, const Device& device) {
  // Only the base and path are parsed; the query is added afterwards, already escaped, so a "&"
  // inside a serial becomes %26 and cannot start another parameter.
  auto url = http::parseUrl(std::string(baseUrl) + "/device-modules");
  if (!url)
    return unexpected(Failure::fatal("ERROR: parse URL: " + url.error()));
  return url->text + "?" +
         http::encodeQuery(
             {{"application_id", device.applicationId}, {"device_serial", device.deviceSerial}});
}

Expected<Ok, Failure> doListModules(Runtime& runtime, const CallSettings& settings,
                                    const Device& device) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  auto url = deviceModulesUrl(client->baseUrl, device);
  if (!url)
    return unexpected(std::move(url.error()));
  runtime.console.err(requestLine("GET", *url));
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "GET",
                             .url = *url,
                             .failureLabel = "list modules",
                             .acceptedStatuses = kStatusOk});
  if (!answer)
    return unexpected(std::move(answer.error()));
  if (auto printed = prettyPrint(runtime.console, *answer, settings.pretty); !printed)
    return printed;
  const std::string block = moduleBlock(*answer);
  if (!block.empty())
    runtime.console.err(block);
  return Ok{};
}

}  // namespace norvane
