/*
 * Checks how a TelemetryQuery becomes request parameters, a readable parameter line and a summary
 * of the answer. The first tests call the formatting functions directly; the later ones run
 * queryEndpoint against scripted answers and writeQueryAnswer against a recording console. The
 * same filters appear in two forms, percent-encoded and ordered by key in the URL, raw and in a
 * fixed order on the error stream. The JSON answer goes to standard output alone, so it can be
 * piped while the other lines stay visible.
 */
#include "queries/telemetry_query.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/operation_test.h"

namespace norvane {
namespace {

using namespace testing;  // the fixture and the shared answers and credentials

// The common starting point; tests change just the fields they are about. Filters not set here
// keep their defaults, and the expected parameters show that those are not sent.
TelemetryQuery logsQuery() {
  TelemetryQuery query;
  query.endpoint = "logs";
  query.limit = 1000;
  query.start = "1h";
  query.end = "now";
  query.timeField = "_time";
  return query;
}

// Works on its own copy and orders by key, so the parameter table does not depend on the order in
// which telemetryParameters adds them.
http::QueryPairs sorted(http::QueryPairs parameters) {
  std::sort(parameters.begin(), parameters.end());
  return parameters;
}

// An empty text filter is left out, but a single blank counts as a value and is sent. The limit is
// sent even when negative. The time field goes out for logs and is dropped for the other endpoints
// tried here, whatever it holds.
TEST(TelemetryQueryTest, ParametersAndLineFollowTheFilters) {
  struct Case {
    const char* label;
    TelemetryQuery query;
    http::QueryPairs parameters;  // in byte order of the keys
    std::string line;
  };
  TelemetryQuery events = logsQuery();
  events.endpoint = "events";
  events.start.clear();
  // A value that is set yet missing from the expected parameters shows that the endpoint, not an
  // empty field, keeps it out.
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
  // In the printed line this gives two spaces after "application_id=": the value itself and the
  // separator.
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

// A missing count shows as "?" and a missing customer as nothing, while an explicit null shows as
// "<nil>" for both. Large numbers turn to exponent form, so 1000000 reads 1e+06, and a list prints
// as [a b]. An answer of plain null is treated as having neither key. Endpoints without a summary
// give an empty string, not a blank line.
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
    EXPECT_EQ(telemetrySummaryLine(c.endpoint, jsonAnswer(c.answer)), c.line)
        << c.endpoint << " " << c.answer;
}

TEST(TelemetryQueryTest, SendsTheEncodedQueryAndShowsItRaw) {
  // The values cover the escaping rules: a space becomes +, a real + becomes %2B, é becomes its
  // two UTF-8 bytes %C3%A9, / becomes %2F, and ~ stays as it is.
  TelemetryQuery escaped = logsQuery();
  escaped.endpoint = "metrics";
  escaped.start = "2024-01-01T00:00:00+02:00";
  escaped.end.clear();
  escaped.applicationId = "my app";
  escaped.deviceSerial = "caf\u00e9&=?";
  escaped.metricName = "a/b~c";
  struct Case {
    TelemetryQuery query;
    std::string url, err;
  } cases[] = {
      {logsQuery(), "https://api.norvane.cloud/logs?end=now&limit=1000&start=1h&time_field=_time",
       "GET https://api.norvane.cloud/logs\n"
       "  params: limit=1000 start=1h end=now time_field=_time\n"},
      {escaped,
       "https://api.norvane.cloud/metrics?application_id=my+app&device_serial=caf%C3%A9%26%3D%3F"
       "&limit=1000&metric_name=a%2Fb~c&start=2024-01-01T00%3A00%3A00%2B02%3A00",
       "GET https://api.norvane.cloud/metrics\n"
       "  params: limit=1000 start=2024-01-01T00:00:00+02:00 application_id=my app "
       "device_serial=caf\u00e9&=? metric_name=a/b~c\n"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps requests and console text apart, so request 0 belongs to
    // this query.
    Fixture f({FakeAnswer::ok(R"({"count":1})")});
    auto answer = queryEndpoint(f.runtime, {.credentials = kToken, .timeoutSeconds = 7}, c.query);
    ASSERT_TRUE(answer) << answer.error().message;
    ASSERT_EQ(f.transports.requests().size(), 1u);
    const auto& seen = f.transports.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.url, c.url);
    EXPECT_EQ(seen.headers, (http::Headers{{"Authorization", "Bearer nvk_t"}}));
    EXPECT_EQ(seen.body, std::nullopt);
    // The timeout of 7 seconds reaches the transport in nanoseconds.
    EXPECT_EQ(seen.limitNanoseconds, 7'000'000'000);
    // Comparing the whole stream also shows that the token is not printed. The request lines come
    // first and the summary, known after the answer, comes last.
    EXPECT_EQ(f.console.errText(),
              c.err + telemetrySummaryLine(c.query.endpoint, jsonAnswer(R"({"count":1})")));
    EXPECT_EQ(f.console.outText(), "{\"count\":1}\n");
  }
}

// Object keys are written in sorted order at every depth, whatever order the answer had. The
// document keeps 1000000 as an integer even though the summary shows it as 1e+06.
TEST(TelemetryQueryTest, WritesTheAnswerThenTheSummary) {
  struct Case {
    std::string endpoint, answer;
    bool pretty;
    std::string out, err;
  } cases[] = {
      {"logs", R"({"customer_id":"c1","count":1000000,"logs":[]})", true,
       "{\n  \"count\": 1000000,\n  \"customer_id\": \"c1\",\n  \"logs\": []\n}\n",
       "\n\u2192 1e+06 log entries returned for customer_id: c1\n"},
      {"events", R"({"events":[{"b":1,"a":2}],"count":1})", false,
       "{\"count\":1,\"events\":[{\"a\":2,\"b\":1}]}\n",
       "\n\u2192 1 events returned for customer_id: \n"},
      {"metrics", "null", true, "null\n", "\n\u2192 ? metrics returned for customer_id: \n"},
      {"device-types", R"({"count":2})", false, "{\"count\":2}\n", ""},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    EXPECT_TRUE(writeQueryAnswer(console, c.endpoint, jsonAnswer(c.answer), c.pretty));
    EXPECT_EQ(console.outText(), c.out) << c.answer;
    EXPECT_EQ(console.errText(), c.err) << c.answer;
    // The separate streams cannot show which was written first; the combined record does, and the
    // answer must precede the summary.
    EXPECT_EQ(console.bothText(), c.out + c.err);
  }
}

}  // namespace
}  // namespace norvane
