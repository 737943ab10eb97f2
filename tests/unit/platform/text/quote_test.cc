#include "platform/text/quote.h"

#include <gtest/gtest.h>

#include "support/missing_tables.h"

namespace platform::text {
namespace {

TEST(QuoteTest, EscapesWhatIsNotPrintable) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"Logs", R"("Logs")"},
      {"logs ", R"("logs ")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"caf\xC3\xA9 \xE2\x86\x92", "\"caf\xC3\xA9 \xE2\x86\x92\""},  // printable non-ASCII stays
      {"\xC2\xA0", R"("\u00a0")"},                                   // no-break space
      {"\xE2\x80\xA8", R"("\u2028")"},
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},  // tag character, above U+FFFF
      {"\xFF"
       "a\xE2\x82",
       R"("\xffa\xe2\x82")"},  // invalid bytes one by one
  };
  for (const auto& c : cases) {
    const auto quoted = quote(c.in);
    ASSERT_TRUE(quoted) << c.in;
    EXPECT_EQ(*quoted, c.out) << c.in;
  }
}

// Without the Unicode table, a text beyond ASCII cannot be quoted as asked; ASCII can, and so can
// bytes that are not UTF-8, which are written as \xNN.
TEST(QuoteTest, TextBeyondAsciiFailsWithoutTheUnicodeTable) {
  const testing::MissingUnicodeTable missing;
  EXPECT_EQ(quote("caf\xC3\xA9").error(), testing::kMissingTable);
  const auto quoted = quote("Logs \x7f\xff");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(*quoted, R"("Logs \x7f\xff")");
}

}  // namespace
}  // namespace platform::text
