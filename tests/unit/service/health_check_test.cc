/*
 * Runs doHealthCheck against one canned answer per case and compares what it prints and sends. The
 * request line and the answer both go to standard output, and error output stays empty.
 */
#include "service/health_check.h"

#include <gtest/gtest.h>

#include "support/fake_runtime.h"

namespace norvane {
namespace {

using testing::FakeAnswer;

using Fixture = testing::FakeRuntime;

TEST(HealthCheckTest, WritesTheAnswerReEncodedOrRaw) {
  struct Case {
    std::string body, out;
  } cases[] = {
      {R"({"status":"ok","checks":{"db":true,"queue":[]}})",
       "GET https://api.norvane.cloud/health\n"
       "{\n  \"checks\": {\n    \"db\": true,\n    \"queue\": []\n  },\n  \"status\": \"ok\"\n}\n"},
      {"[1, \"<a>\"]", "GET https://api.norvane.cloud/health\n[\n  1,\n  \"\\u003ca\\u003e\"\n]\n"},
      {" \"up\" ", "GET https://api.norvane.cloud/health\n\"up\"\n"},
      {"1E2", "GET https://api.norvane.cloud/health\n100\n"},
      {"null", "GET https://api.norvane.cloud/health\nnull\n"},
      {"OK", "GET https://api.norvane.cloud/health\nOK\n"},
      {"{\"a\":1} trailing", "GET https://api.norvane.cloud/health\n{\"a\":1} trailing\n"},
      {"", "GET https://api.norvane.cloud/health\n\n"},
  };
  for (const auto& c : cases) {
    Fixture f({FakeAnswer::ok(c.body)});
    ASSERT_TRUE(doHealthCheck(f.runtime, {.credentials = {}, .timeoutSeconds = 30})) << c.body;
    EXPECT_EQ(f.console.outText(), c.out);
    EXPECT_EQ(f.console.errText(), "");
    const auto& seen = f.transports.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.headers, http::Headers{});  // no token: no Authorization
  }
}

}  // namespace
}  // namespace norvane
