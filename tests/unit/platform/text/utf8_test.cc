#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform::text::utf8 {
namespace {

// `text` decoded piece by piece and written back, each invalid byte as U+FFFD, the way the JSON
// reader and writer take untrusted bytes apart.
struct Rewritten {
  std::string text;
  bool allValid = true;
};
Rewritten rewrite(std::string_view text) {
  Rewritten out;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded decoded = decode(text.substr(i));
    out.allValid = out.allValid && decoded.valid;
    append(out.text, decoded.codePoint);
    i += decoded.size;
  }
  return out;
}

TEST(Utf8Test, DecodesEachInvalidByteAsOneReplacement) {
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
    const Rewritten rewritten = rewrite(c.in);
    EXPECT_EQ(rewritten.text, c.out) << c.in;
    EXPECT_EQ(rewritten.allValid, c.in == c.out) << c.in;
  }
}

// Every length boundary, the replacement character itself and the last scalar value.
TEST(Utf8Test, EncodesAtEveryLengthBoundary) {
  struct Case {
    char32_t codePoint;
    std::string bytes;
  } cases[] = {
      {0x00, std::string("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {kReplacement, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.codePoint).view(), c.bytes)
        << std::hex << static_cast<std::uint32_t>(c.codePoint);
    const Decoded decoded = decode(c.bytes);
    EXPECT_TRUE(decoded.valid && decoded.size == c.bytes.size())
        << std::hex << static_cast<std::uint32_t>(c.codePoint);
    EXPECT_EQ(decoded.codePoint, c.codePoint);
  }
}

TEST(Utf8Test, CountsCodePointsWithInvalidBytesAsOne) {
  EXPECT_EQ(countCodePoints(""), 0u);
  EXPECT_EQ(countCodePoints("SYSTEM"), 6u);
  EXPECT_EQ(countCodePoints("\xE2\x86\x92x"), 2u);  // →x
  EXPECT_EQ(countCodePoints("\xE2\x82"), 2u);
}

// The two counts agree on valid text and part on stray continuation bytes, which the trace
// must never show as characters of a token.
TEST(Utf8Test, CountsCharacterStartsAndCutsByThem) {
  struct Case {
    std::string_view text;
    std::size_t codePoints, starts;
    std::string_view firstTwo;
  };
  const Case cases[] = {
      {"", 0, 0, ""},
      {"abc", 3, 3, "ab"},
      {"\xE2\x86\x92\xC3\xA9x", 3, 3, "\xE2\x86\x92\xC3\xA9"},  // →éx
      {"\x80\x80\x80", 3, 0, "\x80\x80\x80"},
      {"a\x80\x80"
       "b",
       4, 2,
       "a\x80\x80"
       "b"},
      {"\xE2\x82z", 3, 2, "\xE2\x82z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(countCodePoints(c.text), c.codePoints);
    EXPECT_EQ(countCharacterStarts(c.text), c.starts);
    EXPECT_EQ(firstCharacterStarts(c.text, 2), c.firstTwo);
  }
  EXPECT_EQ(firstCharacterStarts("abc", 0), "");
}

}  // namespace
}  // namespace platform::text::utf8
