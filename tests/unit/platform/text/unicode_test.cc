/*
 * Checks which characters count as printable or as white space and how single characters are put
 * in upper case. Chosen examples cover the edges of each rule, and then the whole ASCII range is
 * compared with ICU.
 */
#include "platform/text/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace platform::text::unicode {
namespace {

TEST(UnicodeTest, PrintableIsGraphicCategoriesAndTheAsciiBlank) {
  EXPECT_TRUE(isPrintable(U'a'));
  EXPECT_TRUE(isPrintable(U' '));
  EXPECT_TRUE(isPrintable(U'\u2192'));   // → symbol
  EXPECT_TRUE(isPrintable(U'\u0301'));   // combining mark
  EXPECT_FALSE(isPrintable(U'\u00A0'));  // no-break space is not the ASCII blank
  EXPECT_FALSE(isPrintable(U'\u200B'));  // format character
  EXPECT_FALSE(isPrintable(U'\x7F'));
  EXPECT_FALSE(isPrintable(U'\U000E0001'));
}

TEST(UnicodeTest, WhiteSpaceProperty) {
  // U+2000 and U+200A are the two ends of a run of space characters.
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680',
                     U'\u2000', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(isWhiteSpace(c)) << static_cast<unsigned>(c);
  }
  // Near misses: U+200B directly follows that run, and U+001C is accepted by ICU's u_isWhitespace
  // but lacks the White_Space property. This is why the ASCII comparison below has to call
  // u_isUWhiteSpace.
  for (char32_t c : {U'\u200B', U'\u180E', U'\x1C', U'x', U'\uFEFF'}) {
    EXPECT_FALSE(isWhiteSpace(c)) << static_cast<unsigned>(c);
  }
}

// One character in must give one character out. The full upper case of U+00DF is "SS", which does
// not fit, so it comes back unchanged. U+0131 shows that a character outside ASCII can map into
// it.
TEST(UnicodeTest, SimpleUpperCaseMapsOneToOne) {
  EXPECT_EQ(toUpperSimple(U'a'), U'A');
  EXPECT_EQ(toUpperSimple(U'\u00E9'), U'\u00C9');
  EXPECT_EQ(toUpperSimple(U'\u0131'), U'I');
  EXPECT_EQ(toUpperSimple(U'\u00DF'), U'\u00DF');  // no simple mapping
  EXPECT_EQ(toUpperSimple(U'1'), U'1');
}

// ASCII is answered without ICU; the answers must be ICU's own.
TEST(UnicodeTest, AsciiAnswersAreIcus) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const auto cp = static_cast<UChar32>(c);
    // The mask has a single bit set, for the character's general category, and is tested against
    // letters, marks, numbers, punctuation and symbols. The blank is a separator and so not among
    // them, hence its separate mention in the next check.
    const bool graphic = (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK |
                                               U_GC_P_MASK | U_GC_S_MASK)) != 0;
    EXPECT_EQ(isPrintable(c), graphic || c == U' ') << static_cast<unsigned>(c);
    EXPECT_EQ(isWhiteSpace(c), u_isUWhiteSpace(cp) != 0) << static_cast<unsigned>(c);
    EXPECT_EQ(toUpperSimple(c), static_cast<char32_t>(u_toupper(cp))) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace platform::text::unicode
