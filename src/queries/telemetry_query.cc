// The telemetry query and the lines written around it.
#include "queries/telemetry_query.h"

#include "norvane.h"
#include "output/pretty_print.h"
#include "platform/json/display_text.h"
#include "service/call_service.h"

namespace norvane {

// Turns one set of filters into a GET and frames its answer with readable lines. The filters are
// rendered twice, once as pairs for the encoded URL and once as plain text for the progress line,
// and both renderings drop empty values and tie time_field to the logs endpoint. After a
// successful call the answer is printed first, and the endpoint's noun then decides whether a
// summary line follows.
http::QueryPairs telemetryParameters(const TelemetryQuery& query) {
  http::QueryPairs parameters{{"limit", std::to_string(query.limit)}};
  const auto addWhenGiven = [&](const char* key, const std::string& value) {
    if (!value.empty())
      parameters.emplace_back(key, value);
  };
  addWhenGiven("application_id", query.applicationId);
  addWhenGiven("device_serial", query.deviceSerial);
  addWhenGiven("device_type", query.deviceType);
  addWhenGiven("end", query.end);
  addWhenGiven("metric_name", query.metricName);
  addWhenGiven("start", query.start);
  // Only log entries carry two clocks, so only their query names one.
  if (query.endpoint == "logs")
    parameters.emplace_back("time_field", query.timeField);
  return parameters;
}

// Applies the same conditions as telemetryParameters but in a display order of its own, so a
// filter added to one must be added to the other or the line no longer tells what was sent. With
// limit 10 and start "1h" as the only filter, an events query gives "  params: limit=10 start=1h".
std::string telemetryParameterLine(const TelemetryQuery& query) {
  std::string line = "  params: limit=" + std::to_string(query.limit);
  const auto addWhenGiven = [&](const char* key, const std::string& value) {
    if (value.empty())
      return;
    line.append(" ").append(key).append("=").append(value);
  };
  addWhenGiven("start", query.start);
  addWhenGiven("end", query.end);
  if (query.endpoint == "logs")
    line.append(" time_field=").append(query.timeField);
  addWhenGiven("application_id", query.applicationId);
  addWhenGiven("device_serial", query.deviceSerial);
  addWhenGiven("device_type", query.deviceType);
  addWhenGiven("metric_name", query.metricName);
  line.push_back('\n');
  return line;
}

std::optional<std::string_view> summaryNoun(std::string_view endpoint) {
  if (endpoint == "logs")
    return "log entries";
  // The view returned here is the caller's own text, valid only as long as the string behind
  // endpoint, whereas "log entries" is a literal that never expires.
  if (endpoint == "events" || endpoint == "metrics")
    return endpoint;
  return std::nullopt;
}

std::string telemetrySummaryLine(std::string_view endpoint, const json::JsonObject& answer) {
  const std::optional<std::string_view> noun = summaryNoun(endpoint);
  // Endpoints without a noun leave before the answer is looked at, and the empty text tells
  // writeQueryAnswer to print no summary.
  if (!noun)
    return {};
  const json::Value* count = answer.find("count");
  const json::Value* customerId = answer.find("customer_id");
  std::string line = "\n\u2192 ";
  line.append(count ? json::displayText(*count) : "?");
  line.append(" ").append(*noun).append(" returned for customer_id: ");
  if (customerId)
    line.append(json::displayText(*customerId));
  line.push_back('\n');
  return line;
}

Expected<Ok, Failure> queryEndpoint(Runtime& runtime, const CallSettings& settings,
                                    const TelemetryQuery& query) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  const std::string collectionUrl = client->baseUrl + "/" + query.endpoint;
  const std::string url = collectionUrl + "?" + http::encodeQuery(telemetryParameters(query));
  runtime.console.err(requestLine("GET", collectionUrl));
  runtime.console.err(telemetryParameterLine(query));
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "GET",
                             .url = url,
                             .failureLabel = "query " + query.endpoint,
                             .acceptedStatuses = kStatusOk});
  if (!answer)
    return unexpected(std::move(answer.error()));
  return writeQueryAnswer(runtime.console, query.endpoint, *answer, settings.pretty);
}

Expected<Ok, Failure> writeQueryAnswer(Console& console, std::string_view endpoint,
                                       const json::JsonObject& answer, bool pretty) {
  if (auto printed = prettyPrint(console, answer, pretty); !printed)
    return printed;
  const std::string summary = telemetrySummaryLine(endpoint, answer);
  if (!summary.empty())
    console.err(summary);
  return Ok{};
}

}  // namespace norvane
