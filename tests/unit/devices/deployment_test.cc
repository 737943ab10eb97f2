/*
 * Tests creating a deployment, from the JSON body to what the user sees. The body, the parameter
 * line and the confirmation are built by separate functions, which are first compared with literal
 * text. The last test then runs doCreateDeployment against a fake answer and uses those same
 * functions to state what must be sent and printed.
 */
#include "devices/deployment.h"

#include <gtest/gtest.h>

#include "support/operation_test.h"

namespace norvane {
namespace {

using namespace testing;  // the fixture and the shared answers and credentials

// Fields are set by position: application id, device type, version, phase, timeout in hours,
// auto-advance, notes.
Deployment defaults() {
  return {"app-1", "type-a", "1.2.3", 1, 6, false, ""};
}

TEST(DeploymentTest, BodyAndParameterLine) {
  struct Case {
    Deployment deployment;
    std::string body, line;
  } cases[] = {
      {defaults(),
       R"({"application_id":"app-1","auto_advance":false,"device_type":"type-a","phase":1,)"
       R"("timeout_hours":6,"version":"1.2.3"})",
       "  application_id=app-1 device_type=type-a version=1.2.3 phase=1 timeout=6h "
       "auto_advance=false\n"},
      {{"app-1", "type-a", "1.2.3", -3, 0, true, "  "},
       R"({"application_id":"app-1","auto_advance":true,"device_type":"type-a","notes":"  ",)"
       R"("phase":-3,"timeout_hours":0,"version":"1.2.3"})",
       "  application_id=app-1 device_type=type-a version=1.2.3 phase=-3 timeout=0h "
       "auto_advance=true\n"},
      {{"a", "t", "v<2>", 11, 9223372036854775807, false, "line\nbreak & \"q\""},
       R"({"application_id":"a","auto_advance":false,"device_type":"t",)"
       R"("notes":"line\nbreak \u0026 \"q\"","phase":11,"timeout_hours":9223372036854775807,)"
       R"("version":"v\u003c2\u003e"})",
       "  application_id=a device_type=t version=v<2> phase=11 timeout=9223372036854775807h "
       "auto_advance=false\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deploymentBody(c.deployment), c.body);
    EXPECT_EQ(deploymentParameterLine(c.deployment), c.line);
  }
}

// Only deployment_id and timeout_at come from the answer; the rest repeats the request. The second
// answer claims phase 9 and device type "other", yet the block shows -3 and type-b. A numeric id
// of 12345678 is printed as 1.2345678e+07, and a null or absent field, or a null answer, gives
// <nil>.
TEST(DeploymentTest, ConfirmationEchoesRequestAndAnswer) {
  struct Case {
    Deployment deployment;
    std::string answer, block;
  } cases[] = {
      {defaults(), R"({"deployment_id":"dep-9","timeout_at":"2025-01-03T15:00:00Z"})",
       "\n\u2713 Deployment created successfully!\n"
       "  deployment_id: dep-9\n"
       "  device_type:   type-a\n"
       "  version:       1.2.3\n"
       "  phase:         1\n"
       "  timeout_at:    2025-01-03T15:00:00Z\n"
       "  auto_advance:  false\n"},
      {{"app-1", "type-b", "2.0", -3, 6, true, ""},
       R"({"deployment_id":12345678,"timeout_at":null,"phase":9,"device_type":"other"})",
       "\n\u2713 Deployment created successfully!\n"
       "  deployment_id: 1.2345678e+07\n"
       "  device_type:   type-b\n"
       "  version:       2.0\n"
       "  phase:         -3\n"
       "  timeout_at:    <nil>\n"
       "  auto_advance:  true\n"},
      {defaults(), "null",
       "\n\u2713 Deployment created successfully!\n"
       "  deployment_id: <nil>\n"
       "  device_type:   type-a\n"
       "  version:       1.2.3\n"
       "  phase:         1\n"
       "  timeout_at:    <nil>\n"
       "  auto_advance:  false\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deploymentConfirmation(c.deployment, jsonAnswer(c.answer)), c.block) << c.answer;
}

// Both 201 and the plain ok answer count as success. The answer's keys are sorted on output,
// whether indented or compact.
TEST(DeploymentTest, PostsTheBodyAndConfirms) {
  struct Case {
    FakeAnswer answer;
    bool pretty;
    std::string out;
  } cases[] = {
      {FakeAnswer::withStatus(201, R"({"timeout_at":"t","deployment_id":"d"})"), true,
       "{\n  \"deployment_id\": \"d\",\n  \"timeout_at\": \"t\"\n}\n"},
      {FakeAnswer::ok(R"({"timeout_at":"t","deployment_id":"d"})"), false,
       "{\"deployment_id\":\"d\",\"timeout_at\":\"t\"}\n"},
  };
  for (const auto& c : cases) {
    // A new fixture per row, so console text and recorded requests do not carry over.
    Fixture f({c.answer});
    auto created = doCreateDeployment(
        f.runtime, {.credentials = kToken, .timeoutSeconds = 5, .pretty = c.pretty}, defaults());
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_EQ(f.console.outText(), c.out);
    // The answer goes to standard output alone. Request line, parameters and confirmation go to
    // the error stream in that order, so output piped elsewhere stays pure JSON.
    EXPECT_EQ(f.console.errText(),
              "POST https://api.norvane.cloud/deployments/create\n" +
                  deploymentParameterLine(defaults()) +
                  deploymentConfirmation(defaults(), jsonAnswer(c.answer.body)));
    const auto& seen = f.transports.requests().at(0);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.url, "https://api.norvane.cloud/deployments/create");
    EXPECT_EQ(seen.headers, kPostHeaders);
    EXPECT_EQ(seen.body, deploymentBody(defaults()));
    // The limit is recorded in nanoseconds: 5 seconds become 5,000,000,000.
    EXPECT_EQ(seen.limitNanoseconds, 5'000'000'000);
  }
}

}  // namespace
}  // namespace norvane
