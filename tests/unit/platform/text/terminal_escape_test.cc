#include "platform/text/terminal_escape.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(TerminalEscapeTest, ShowsControlCharactersAndKeepsTheRest) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain text\tand a tab\n", "plain text\tand a tab\n"},
      {"\x1b]0;owned\x07", R"(\x1b]0;owned\x07)"},        // retitling the terminal
      {"\x1b[2J\x1b[H", R"(\x1b[2J\x1b[H)"},              // clearing it
      {"ok\rERROR: forged\n", "ok\\x0dERROR: forged\n"},  // overwriting a line
      {std::string("a\0b", 3), R"(a\x00b)"},
      {"\x01\x1f\x7f", R"(\x01\x1f\x7f)"},
      {"\xC2\x9B"
       "31m\xC2\x80\xC2\x9F",
       R"(\u009b31m\u0080\u009f)"},   // C1 as UTF-8
      {"\x9B\x80", R"(\x9b\x80)"},    // C1 as raw bytes
      {"\xC3(\xFF", R"(\xc3(\xff)"},  // other invalid bytes
      {"\xC2\xA0 \xE2\x86\x92 \xE2\x9C\x93 \\x1b", "\xC2\xA0 \xE2\x86\x92 \xE2\x9C\x93 \\x1b"},
      {"\xF0\x9F\x94\x92", "\xF0\x9F\x94\x92"},  // beyond U+FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeForTerminal(c.in), c.out) << c.in;
    EXPECT_EQ(needsTerminalEscape(c.in), c.in != c.out) << c.in;
  }
}

TEST(TerminalEscapeTest, ALargeTextGoesOutInBoundedPieces) {
  // A long plain run, then escapes and characters of every width across the piece boundaries.
  std::string text(3 * kTerminalEscapePiece, 'a');
  std::string expected = text;
  while (text.size() < 6 * kTerminalEscapePiece) {
    text += "\r caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x94\x92 \xC2\x9B \xFF\n";
    expected += "\\x0d caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x94\x92 \\u009b \\xff\n";
  }
  std::string joined;
  std::size_t pieces = 0;
  escapeForTerminal(text, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), kTerminalEscapePiece + 8);
    joined.append(piece);
    ++pieces;
    return true;
  });
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(escapeForTerminal(text), expected);
  EXPECT_GE(pieces, 6u);

  std::size_t calls = 0;
  escapeForTerminal(text, [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(calls, 2u);  // a failed write ends it
}

}  // namespace
}  // namespace platform::text
