// The telemetry query: one GET of a collection (logs, events, metrics, device types, artifact
// versions) with the filters in the query string, and the texts written around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norvane.h"
#include "output/console.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/http/url_query.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// The collection and filters of one query, as given on the command line.
struct TelemetryQuery {
  std::string endpoint;
  std::int64_t limit = 0;
  std::string start;
  std::string end;
  std::string applicationId;
  std::string deviceSerial;
  std::string deviceType;
  std::string metricName;
  std::string timeField;
};

// The parameters the query sends: limit always, time_field for logs only, every other filter
// when it is non-empty (nothing trimmed). In no particular order; the encoding sorts them.
http::QueryPairs telemetryParameters(const TelemetryQuery& query);

// "  params: limit=N start=.. end=.. time_field=.. application_id=.. device_serial=..
// device_type=.. metric_name=..\n", each optional part only when sent, values as typed.
std::string telemetryParameterLine(const TelemetryQuery& query);

// The noun the summary line uses for the endpoint, or nothing when it gets no summary.
std::optional<std::string_view> summaryNoun(std::string_view endpoint);

// "\n→ <count> <noun> returned for customer_id: <id>\n" for logs, events and metrics, with "?"
// for a missing count and an empty id when missing; the empty text for other endpoints.
std::string telemetrySummaryLine(std::string_view endpoint, const json::JsonObject& answer);

// Sends the query: "GET <base>/<endpoint>" (without the query string) and the parameter line
// on standard error, then GET <base>/<endpoint>?<query> accepting 200, with the failure label
// "query <endpoint>"; then writes the answer as writeQueryAnswer does. Fails with the failure
// that ends the run.
Expected<Ok, Failure> queryEndpoint(Runtime& runtime, const CallSettings& settings,
                                    const TelemetryQuery& query);

// Writes the answer to standard output as prettyPrint does, then the summary line (if any) to
// standard error; fails as prettyPrint does.
Expected<Ok, Failure> writeQueryAnswer(Console& console, std::string_view endpoint,
                                       const json::JsonObject& answer, bool pretty);

}  // namespace norvane
