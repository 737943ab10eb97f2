/*
 * Checks the two ways to send a log configuration to a device: with a number for the module flags,
 * or with a list of module names. The first two tests take one form each and check the JSON body
 * and the line that shows the parameters. The later tests run doSendLogConfig and
 * doSendLogConfigWithModules against a Fixture with prepared answers, and the push test compares
 * the recorded request and console text with the results of those same builders.
 */
#include "devices/log_config.h"

#include <gtest/gtest.h>

#include "support/missing_tables.h"
#include "support/operation_test.h"

namespace norvane {
namespace {

using namespace testing;  // the fixture and the shared answers and credentials

LogConfig config(std::string level = "INFO", std::int64_t timeout = 300) {
  return {"app-1", "SN1", std::move(level), timeout};
}

TEST(LogConfigTest, MaskBodyAndLine) {
  struct Case {
    LogConfig config;
    std::uint32_t flags;
    std::string body, line;
  } cases[] = {
      {config(), 4294967295u,
       R"({"application_id":"app-1","device_serial":"SN1","log_level":"INFO",)"
       R"("module_flags":4294967295,"timeout_seconds":300})",
       "  application_id=app-1 device_serial=SN1 log_level=INFO module_flags=4294967295 "
       "timeout=300s\n"},
      {config("debug", -5), 0,
       R"({"application_id":"app-1","device_serial":"SN1","log_level":"debug",)"
       R"("module_flags":0,"timeout_seconds":-5})",
       "  application_id=app-1 device_serial=SN1 log_level=debug module_flags=0 timeout=-5s\n"},
      {{"a<b>&\"c\"", " ", "", 0},
       5,
       R"({"application_id":"a\u003cb\u003e\u0026\"c\"","device_serial":" ","log_level":"",)"
       R"("module_flags":5,"timeout_seconds":0})",
       "  application_id=a<b>&\"c\" device_serial=  log_level= module_flags=5 timeout=0s\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskBody(c.config, c.flags), c.body);
    EXPECT_EQ(maskParameterLine(c.config, c.flags), c.line);
  }
}

TEST(LogConfigTest, NamesBodyAndLine) {
  // The names keep their order and their duplicates, and no names at all gives [] and not null. In
  // the body É goes out as it is, but U+2028 becomes an escape; the line prints both raw.
  struct Case {
    std::vector<std::string> names;
    std::string body, line;
  } cases[] = {
      {{"SENSOR", "SYSTEM"},
       R"({"application_id":"app-1","device_serial":"SN1","log_level":"INFO",)"
       R"("log_modules":["SENSOR","SYSTEM"],"timeout_seconds":300})",
       "  application_id=app-1 device_serial=SN1 log_level=INFO modules=SENSOR,SYSTEM "
       "timeout=300s\n"},
      {{},
       R"({"application_id":"app-1","device_serial":"SN1","log_level":"INFO",)"
       R"("log_modules":[],"timeout_seconds":300})",
       "  application_id=app-1 device_serial=SN1 log_level=INFO modules= timeout=300s\n"},
      {{"A", "A", "CAF\u00c9", "\u2028"},
       R"({"application_id":"app-1","device_serial":"SN1","log_level":"INFO",)"
       "\"log_modules\":[\"A\",\"A\",\"CAF\u00c9\",\"\\u2028\"],\"timeout_seconds\":300}",
       "  application_id=app-1 device_serial=SN1 log_level=INFO modules=A,A,CAF\u00c9,\u2028 "
       "timeout=300s\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesBody(config(), c.names), c.body);
    EXPECT_EQ(namesParameterLine(config(), c.names), c.line);
  }
}

TEST(LogConfigTest, PushesEitherFormAndWritesTheAnswer) {
  const std::string post = "POST https://api.norvane.cloud/log-config\n";
  Fixture mask({FakeAnswer::ok(R"({"status":"queued"})")});
  auto pushed = doSendLogConfig(mask.runtime, {.credentials = kToken, .timeoutSeconds = 9},
                                config(), 4294967295u);
  ASSERT_TRUE(pushed) << pushed.error().message;
  EXPECT_EQ(mask.console.outText(), "{\"status\":\"queued\"}\n");
  // The request line and the parameters go to the error stream, so standard output holds just the
  // server's answer.
  EXPECT_EQ(mask.console.errText(), post + maskParameterLine(config(), 4294967295u));
  const auto& maskRequest = mask.transports.requests().at(0);
  EXPECT_EQ(maskRequest.method, "POST");
  EXPECT_EQ(maskRequest.url, "https://api.norvane.cloud/log-config");
  EXPECT_EQ(maskRequest.headers, kPostHeaders);
  EXPECT_EQ(maskRequest.body, maskBody(config(), 4294967295u));
  // The timeout of 9 seconds, in nanoseconds.
  EXPECT_EQ(maskRequest.limitNanoseconds, 9'000'000'000);

  // The text is split at commas, trimmed and put in upper case, and blank pieces are dropped: "
  // sensor , ,System " gives SENSOR and SYSTEM. A text with no names left is still pushed, with an
  // empty list.
  struct Case {
    std::string modules;
    std::vector<std::string> names;
  } cases[] = {
      {" sensor , ,System ", {"SENSOR", "SYSTEM"}},
      {",", {}},
      {"  ", {}},
  };
  for (const auto& c : cases) {
    Fixture f({FakeAnswer::ok("null")});
    auto named = doSendLogConfigWithModules(f.runtime, {.credentials = kToken, .pretty = true},
                                            config(), c.modules);
    ASSERT_TRUE(named) << named.error().message;
    EXPECT_EQ(f.console.outText(), "null\n");
    EXPECT_EQ(f.console.errText(), post + namesParameterLine(config(), c.names)) << c.modules;
    EXPECT_EQ(f.transports.requests().at(0).body, namesBody(config(), c.names)) << c.modules;
    EXPECT_EQ(f.transports.requests().at(0).headers, kPostHeaders);
  }
}

// Without the Unicode table, names beyond ASCII would be sent uncleaned: the push ends before it
// writes or sends anything.
TEST(LogConfigTest, NamesBeyondAsciiNeedTheUnicodeTableBeforeAnythingIsSent) {
  const platform::testing::MissingUnicodeTable missing;
  // An answer is ready, so a request that did go out would be answered and would show up in the
  // checks below.
  Fixture f({FakeAnswer::ok("null")});
  auto named = doSendLogConfigWithModules(f.runtime, {.credentials = kToken}, config(),
                                          "gr\u00f6\u00dfe, \u00f1et");
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().form, FailureForm::fatal);
  EXPECT_EQ(named.error().message, std::string("ERROR: ") + platform::testing::kMissingTable);
  EXPECT_EQ(f.console.errText(), "");
  EXPECT_TRUE(f.transports.requests().empty());
}

}  // namespace
}  // namespace norvane
