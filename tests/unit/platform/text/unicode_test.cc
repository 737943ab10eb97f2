#include "platform/text/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "support/missing_tables.h"

namespace platform::text::unicode {
namespace {

const Properties kIcu(&unicode_table);

TEST(UnicodeTest, PrintableIsGraphicCategoriesAndTheAsciiBlank) {
  EXPECT_TRUE(kIcu.isPrintable(U'a'));
  EXPECT_TRUE(kIcu.isPrintable(U' '));
  EXPECT_TRUE(kIcu.isPrintable(U'\u2192'));   // → symbol
  EXPECT_TRUE(kIcu.isPrintable(U'\u0301'));   // combining mark
  EXPECT_FALSE(kIcu.isPrintable(U'\u00A0'));  // no-break space is not the ASCII blank
  EXPECT_FALSE(kIcu.isPrintable(U'\u200B'));  // format character
  EXPECT_FALSE(kIcu.isPrintable(U'\x7F'));
  EXPECT_FALSE(kIcu.isPrintable(U'\U000E0001'));
}

TEST(UnicodeTest, WhiteSpaceProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                     U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(kIcu.isWhiteSpace(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u200B', U'\u180E', U'\x1C', U'x', U'\uFEFF'}) {
    EXPECT_FALSE(kIcu.isWhiteSpace(c)) << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTest, SimpleUpperCaseMapsOneToOne) {
  EXPECT_EQ(kIcu.toUpperSimple(U'a'), U'A');
  EXPECT_EQ(kIcu.toUpperSimple(U'\u00E9'), U'\u00C9');
  EXPECT_EQ(kIcu.toUpperSimple(U'\u0131'), U'I');
  EXPECT_EQ(kIcu.toUpperSimple(U'\u00DF'), U'\u00DF');  // no simple mapping
  EXPECT_EQ(kIcu.toUpperSimple(U'1'), U'1');
}

// ASCII and U+FFFD are answered without ICU's table; the answers must be ICU's own.
TEST(UnicodeTest, AsciiAndReplacementAnswersAreIcus) {
  const Properties ascii(nullptr);
  std::u32string answered;
  for (char32_t c = 0; c < 0x80; ++c)
    answered.push_back(c);
  answered.push_back(U'\uFFFD');
  for (const char32_t c : answered) {
    const auto cp = static_cast<UChar32>(c);
    const bool graphic = (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK |
                                               U_GC_P_MASK | U_GC_S_MASK)) != 0;
    EXPECT_EQ(ascii.isPrintable(c), graphic || c == U' ') << static_cast<unsigned>(c);
    EXPECT_EQ(ascii.isWhiteSpace(c), u_isUWhiteSpace(cp) != 0) << static_cast<unsigned>(c);
    EXPECT_EQ(ascii.toUpperSimple(c), static_cast<char32_t>(u_toupper(cp)))
        << static_cast<unsigned>(c);
  }
}

// Only a text with a character beyond ASCII asks for the table, and fails without it; bytes
// that are not UTF-8 stand for U+FFFD, which needs none.
TEST(UnicodeTest, OnlyTextBeyondAsciiNeedsTheTable) {
  const testing::MissingUnicodeTable missing;
  for (const std::string& text : {std::string("plain ascii\x7f\t\0", 14), std::string("a\x80\xFF"),
                                  std::string("\xE2\x82"), std::string("\xEF\xBF\xBD")})
    EXPECT_TRUE(propertiesFor(text)) << text;
  EXPECT_EQ(propertiesFor("caf\xC3\xA9").error(), testing::kMissingTable);
  EXPECT_EQ(propertiesFor("x\xFF\xE2\x86\x92").error(), testing::kMissingTable);
}

}  // namespace
}  // namespace platform::text::unicode
