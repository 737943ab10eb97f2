/*
 * Checks how a device's log modules are listed, from the text block built out of a JSON answer up
 * to a whole run against fake transports. The first tests feed answers straight to moduleBlock and
 * doubles to bitNumber, which fixes the wording, the padding and the number conversion. The last
 * two call doListModules and look at both console streams and the recorded request. The answer
 * goes to standard output, and the GET line followed by the block goes to standard error.
 */
#include "devices/module_listing.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/operation_test.h"

namespace norvane {
namespace {

using namespace testing;  // the fixture and the shared answers and credentials

// Ends a block that announces modules, even when none of the entries gets a line. The "No log
// modules" block goes without it.
const std::string kHint =
    "\nUse --modules NAME1,NAME2 with --send-log-config to enable specific modules.\n";

// The count is the length of the array, not the number of lines: with "B" between two objects it
// says 3 and prints two lines. A missing, null or non-array "modules" gives no block, while an
// empty array gives a message of its own.
TEST(ModuleListingTest, BlockFollowsTheShapeOfModules) {
  struct Case {
    std::string answer, block;
  } cases[] = {
      {R"({"modules":[{"name":"SYSTEM","bit":0},{"name":"SENSOR","bit":1}]})",
       "\n\u2192 2 module(s) available:\n  SYSTEM           (bit 0)\n  SENSOR           (bit 1)\n" +
           kHint},
      {R"({"modules":[]})", "\n\u2192 No log modules found for this device.\n"},
      {R"({"other":1})", ""},
      {R"({"modules":null})", ""},
      {R"({"modules":{"name":"SYSTEM","bit":0}})", ""},
      {R"({"modules":"SYSTEM"})", ""},
      {"null", ""},
      {R"({"modules":[{"name":"A","bit":1},"B",{"name":"C","bit":2}]})",
       "\n\u2192 3 module(s) available:\n  A                (bit 1)\n  C                (bit 2)\n" +
           kHint},
      {R"({"modules":["x",1,null]})", "\n\u2192 3 module(s) available:\n" + kHint},
  };
  for (const auto& c : cases)
    EXPECT_EQ(moduleBlock(jsonAnswer(c.answer)), c.block) << c.answer;
}

TEST(ModuleListingTest, ModuleLines) {
  struct Case {
    std::string module, line;
  } cases[] = {
      {R"({"name":"ABCDEFGHIJKLMNOPQRST","bit":3})", "  ABCDEFGHIJKLMNOPQRST (bit 3)\n"},
      {R"({"name":"caf\u00e9","bit":4})", "  caf\u00e9             (bit 4)\n"},
      {R"({"name":"NOBIT"})", "  NOBIT\n"},
      {R"({"name":"TEXTBIT","bit":"3"})", "  TEXTBIT\n"},
      {R"({"name":"NULLBIT","bit":null})", "  NULLBIT\n"},
      {R"({"bit":5})", "  %!s(<nil>) (bit 5)\n"},
      {R"({"name":null,"bit":5})", "  %!s(<nil>) (bit 5)\n"},
      {R"({})", "  %!s(<nil>)\n"},
      {R"({"name":7,"bit":5})", "  %!s(float64=7               ) (bit 5)\n"},
      {R"({"name":true})", "  %!s(bool=true)\n"},
      {R"({"name":"X","bit":7.9})", "  X                (bit 7)\n"},
      {R"({"name":"X","bit":-2.5})", "  X                (bit -2)\n"},
      {R"({"name":"X","bit":1e30})", "  X                (bit 9223372036854775807)\n"},
      {R"({"name":"X","bit":-1e30})", "  X                (bit -9223372036854775808)\n"},
  };
  for (const auto& c : cases) {
    // One module in each answer keeps the count in the heading at 1, so a case differs only in its
    // module line.
    const std::string text = R"({"modules":[)" + c.module + "]}";
    EXPECT_EQ(moduleBlock(jsonAnswer(text)), "\n\u2192 1 module(s) available:\n" + c.line + kHint)
        << c.module;
  }
}

// Casting a double outside the 64-bit range is undefined in C++, so such values must be caught
// before the cast. The largest int64 has no double of its own and rounds up to 2^63, so 2^63
// itself already has to saturate. Inside the range the fraction is dropped toward zero: -2.5 gives
// -2.
TEST(ModuleListingTest, BitNumberTruncatesAndSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    double bit;
    std::int64_t number;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {3.9, 3},
      {-2.5, -2},
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {9223372036854775808.0, kMax},                 // 2^63
      {-9223372036854775808.0, kMin},                // -2^63 itself fits
      {-1e300, kMin},
      {1e300, kMax},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bitNumber(c.bit), c.number) << c.bit;
}

TEST(ModuleListingTest, GetsTheEscapedUrlAndWritesAnswerThenBlock) {
  struct Case {
    std::string applicationId, deviceSerial, url, body;
    bool pretty;
    std::string out, block;
  } cases[] = {
      {"app 1", "a&b",
       "https://api.norvane.cloud/device-modules?application_id=app+1&device_serial=a%26b",
       R"({"modules":[{"name":"SYSTEM","bit":0}]})", false,
       R"({"modules":[{"bit":0,"name":"SYSTEM"}]})"
       "\n",
       "\n\u2192 1 module(s) available:\n  SYSTEM           (bit 0)\n" + kHint},
      {"caf\u00e9", "SN/1",
       "https://api.norvane.cloud/device-modules?application_id=caf%C3%A9&device_serial=SN%2F1",
       R"({"modules":[]})", true, "{\n  \"modules\": []\n}\n",
       "\n\u2192 No log modules found for this device.\n"},
      {"a", "s", "https://api.norvane.cloud/device-modules?application_id=a&device_serial=s",
       "null", true, "null\n", ""},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the streams and the recorded requests free of the previous
    // run.
    Fixture f({FakeAnswer::ok(c.body)});
    auto listed =
        doListModules(f.runtime, {.credentials = kToken, .timeoutSeconds = 30, .pretty = c.pretty},
                      {.applicationId = c.applicationId, .deviceSerial = c.deviceSerial});
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(f.console.outText(), c.out);
    EXPECT_EQ(f.console.errText(), "GET " + c.url + "\n" + c.block);
    const auto& seen = f.transports.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.url, c.url);
    EXPECT_EQ(seen.headers, (http::Headers{{"Authorization", "Bearer nvk_t"}}));
    // No body at all, which is not the same as an empty one.
    EXPECT_EQ(seen.body, std::nullopt);
  }
}

// The URL is made before anything is written or sent.
TEST(ModuleListingTest, ABaseThatMakesNoUrlFailsBeforeAnyOutput) {
  Fixture badBase;
  // The blank in the host makes the URL unparsable. The message quotes the base with the path
  // joined on, but without the query.
  badBase.environment.set("NORVANE_API_BASE_URL", "https://exa mple.com");
  auto listed =
      doListModules(badBase.runtime, {.credentials = kToken, .timeoutSeconds = 30, .pretty = true},
                    {.applicationId = "a", .deviceSerial = "s"});
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().form, FailureForm::fatal);
  EXPECT_EQ(listed.error().message,
            "ERROR: parse URL: parse \"https://exa mple.com/device-modules\": Bad hostname");
  EXPECT_EQ(badBase.console.bothText(), "");
  EXPECT_TRUE(badBase.transports.requests().empty());
}

}  // namespace
}  // namespace norvane
