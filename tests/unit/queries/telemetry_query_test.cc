#include "queries/telemetry_query.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvane {
namespace {

json::JsonObject answer(std::string_view text) {
  ByteBuffer buffer;
  buffer.append(text);
  auto object = json::JsonObject::read(std::move(buffer));
  EXPECT_TRUE(object.hasValue()) << text;
  return std::move(object).value();
}

TelemetryQuery logsQuery() {
  TelemetryQuery query;
  query.endpoint = "logs";
  query.limit = 1000;
  query.start = "1h";
  query.end = "now";
  query.timeField = "_time";
  return query;
}

QueryParameters sorted(QueryParameters parameters) {
  std::sort(parameters.begin(), parameters.end());
  return parameters;
}

TEST(TelemetryQueryTest, ParametersAndLineFollowTheFilters) {
  struct Case {
    const char* label;
    TelemetryQuery query;
    QueryParameters parameters;  // in byte order of the keys
    std::string line;
  };
  TelemetryQuery events = logsQuery();
  events.endpoint = "events";
  events.start.clear();
  events.timeField = "foo";
  TelemetryQuery noEnd = logsQuery();
  noEnd.end.clear();
  TelemetryQuery all = logsQuery();
  all.limit = -5;
  all.applicationId = "my app";
  all.deviceSerial = "SN 1";
  all.deviceType = "t";
  all.metricName = "temp";
  all.start = "2024-01-01T00:00:00+02:00";
  all.timeField = "inserted_at";
  TelemetryQuery blanks = logsQuery();
  blanks.endpoint = "device-types";
  blanks.applicationId = " ";
  blanks.metricName = "m";
  Case cases[] = {
      {"logs defaults",
       logsQuery(),
       {{"end", "now"}, {"limit", "1000"}, {"start", "1h"}, {"time_field", "_time"}},
       "  params: limit=1000 start=1h end=now time_field=_time\n"},
      {"events: no start, no time field",
       events,
       {{"end", "now"}, {"limit", "1000"}},
       "  params: limit=1000 end=now\n"},
      {"empty end left out",
       noEnd,
       {{"limit", "1000"}, {"start", "1h"}, {"time_field", "_time"}},
       "  params: limit=1000 start=1h time_field=_time\n"},
      {"every filter, raw values",
       all,
       {{"application_id", "my app"},
        {"device_serial", "SN 1"},
        {"device_type", "t"},
        {"end", "now"},
        {"limit", "-5"},
        {"metric_name", "temp"},
        {"start", "2024-01-01T00:00:00+02:00"},
        {"time_field", "inserted_at"}},
       "  params: limit=-5 start=2024-01-01T00:00:00+02:00 end=now time_field=inserted_at "
       "application_id=my app device_serial=SN 1 device_type=t metric_name=temp\n"},
      {"blank values are sent, metric name with any endpoint",
       blanks,
       {{"application_id", " "},
        {"end", "now"},
        {"limit", "1000"},
        {"metric_name", "m"},
        {"start", "1h"}},
       "  params: limit=1000 start=1h end=now application_id=  metric_name=m\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorted(telemetryParameters(c.query)), c.parameters) << c.label;
    EXPECT_EQ(telemetryParameterLine(c.query), c.line) << c.label;
  }
}

TEST(TelemetryQueryTest, SummaryLineShowsCountAndCustomer) {
  struct Case {
    std::string endpoint, answer, line;
  } cases[] = {
      {"logs", R"({"count":3,"customer_id":"c1"})",
       "\n\u2192 3 log entries returned for customer_id: c1\n"},
      {"events", R"({"customer_id":"c1"})", "\n\u2192 ? events returned for customer_id: c1\n"},
      {"metrics", R"({"count":2})", "\n\u2192 2 metrics returned for customer_id: \n"},
      {"logs", R"({"count":null,"customer_id":null})",
       "\n\u2192 <nil> log entries returned for customer_id: <nil>\n"},
      {"logs", R"({"count":1000000,"customer_id":1234567})",
       "\n\u2192 1e+06 log entries returned for customer_id: 1.234567e+06\n"},
      {"events", R"({"count":"many","customer_id":["a","b"]})",
       "\n\u2192 many events returned for customer_id: [a b]\n"},
      {"metrics", "null", "\n\u2192 ? metrics returned for customer_id: \n"},
      {"device-types", R"({"count":3,"customer_id":"c1"})", ""},
      {"artifact-versions", R"({"count":3})", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(telemetrySummaryLine(c.endpoint, answer(c.answer)), c.line)
        << c.endpoint << " " << c.answer;
}

}  // namespace
}  // namespace norvane
