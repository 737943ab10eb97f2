#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace platform::text::utf8 {
namespace {

TEST(Utf8Test, SanitizeReplacesEachInvalidByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},                                  // é
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // truncated: one U+FFFD per byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize(c.in), c.out) << c.in;
    EXPECT_EQ(isValid(c.in), c.in == c.out) << c.in;
  }
}

TEST(Utf8Test, CountsCodePointsWithInvalidBytesAsOne) {
  EXPECT_EQ(countCodePoints(""), 0u);
  EXPECT_EQ(countCodePoints("SYSTEM"), 6u);
  EXPECT_EQ(countCodePoints("\xE2\x86\x92x"), 2u);  // →x
  EXPECT_EQ(countCodePoints("\xE2\x82"), 2u);
}

}  // namespace
}  // namespace platform::text::utf8
