#include "platform/base/ascii.h"

#include <gtest/gtest.h>

namespace platform::base {
namespace {

TEST(AsciiTest, TrimsTheChosenCharactersAtEachEnd) {
  struct Case {
    std::string_view text, front, back, trimmed;
  } cases[] = {
      {"  a b \t", kWhiteSpace, kWhiteSpace, "a b"},
      {"", kWhiteSpace, kWhiteSpace, ""},
      {" \r\n\t", kWhiteSpace, kWhiteSpace, ""},
      {"\v\fa\r\n", kWhiteSpace, kWhiteSpace, "a"},
      // Blanks only: a line end and the other control characters stay.
      {"\t a \r\n", kBlanks, kBlanks, "a \r\n"},
      {"\r a \t", kBlanks, kBlanks, "\r a"},
      // Blanks at the front, any white space at the back (a received header line).
      {"\r a \r\n", kBlanks, kWhiteSpace, "\r a"},
      {" Value \r\n", kBlanks, kWhiteSpace, "Value"},
      {" \r\n", kBlanks, kWhiteSpace, ""},
      // Nothing at the front.
      {" a \r \t", "", "\r \t", " a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim(c.text, c.front, c.back), c.trimmed) << '"' << c.text << '"';
}

TEST(AsciiTest, FoldsAndComparesOnlyAsciiLetters) {
  EXPECT_EQ(lowerAscii("HTTPS://Api.X.IO:443/Path"), "https://api.x.io:443/path");
  EXPECT_EQ(lowerAscii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // É stays
  EXPECT_EQ(lowerAscii(""), "");

  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"Authorization", "authorization", true},
      {"CONTENT-type", "Content-Type", true},
      {"", "", true},
      {"Accept", "Accepts", false},
      {"Accept", "Acceqt", false},
      {"@", "`", false},  // next to the letters, but no pair
      {"\xC3\x89", "\xC3\xA9", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace platform::base
