/*
 * Checks how a comma-separated text becomes a list of module names and how such a list becomes
 * text again. The cleaning splits at commas, trims white space at both ends, drops pieces left
 * empty and upper-cases the rest. It returns a result that can also hold an error, so the tests
 * check it before they read the names.
 */
#include "devices/module_names.h"

#include <gtest/gtest.h>

#include "support/missing_tables.h"

namespace norvane {
namespace {

using Names = std::vector<std::string>;

TEST(ModuleNamesTest, CleansEachPiece) {
  // The first row splits into three pieces; the middle one trims to nothing and is dropped, which
  // leaves two names. Literals are broken after a hex escape where a letter from a to f follows,
  // since \x9Fe would be read as one longer escape.
  struct Case {
    const char* label;
    std::string text;
    Names names;
  } cases[] = {
      {"blanks and empty pieces", " sensor , ,System ", {"SENSOR", "SYSTEM"}},
      {"single comma", ",", {}},
      {"blanks only", "   ", {}},
      {"empty text", "", {}},
      {"duplicates stay", "a,A", {"A", "A"}},
      {"order kept", "zeta,alpha", {"ZETA", "ALPHA"}},
      {"e acute", "caf\xC3\xA9", {"CAF\xC3\x89"}},
      {"dotless i", "\xC4\xB1o", {"IO"}},
      {"sharp s has no simple upper case",
       "stra\xC3\x9F"
       "e",
       {"STRA\xC3\x9F"
        "E"}},
      {"ideographic space and NEL trimmed", "\xE3\x80\x80net\xC2\x85", {"NET"}},
      {"no-break space trimmed",
       "\xC2\xA0"
       "ota\xC2\xA0",
       {"OTA"}},
      {"tabs and line feeds trimmed", "\tbt\n,\r\vwifi\f", {"BT", "WIFI"}},
      {"inner white space kept", " power  mgmt ", {"POWER  MGMT"}},
      {"inner ideographic space kept",
       "a\xE3\x80\x80"
       "b",
       {"A\xE3\x80\x80"
        "B"}},
      {"invalid byte", "a\xFFz", {"A\xEF\xBF\xBDZ"}},
      {"truncated sequence", "x\xE2\x82", {"X\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"invalid byte alone is a name", " \xC0 ", {"\xEF\xBF\xBD"}},
      {"zero width space is not white space", "\xE2\x80\x8B", {"\xE2\x80\x8B"}},
  };
  for (const auto& c : cases) {
    const auto names = cleanModuleNames(c.text);
    ASSERT_TRUE(names) << c.label;
    EXPECT_EQ(*names, c.names) << c.label;
  }
}

// Names beyond ASCII cleaned without the Unicode table would not be the names asked for; ASCII
// and bytes that are not UTF-8 clean the same without it.
TEST(ModuleNamesTest, FailsBeyondAsciiWithoutTheUnicodeTable) {
  const platform::testing::MissingUnicodeTable missing;
  EXPECT_EQ(cleanModuleNames("gr\xC3\xB6\xC3\x9F"
                             "e, \xC3\xB1"
                             "et")
                .error(),
            platform::testing::kMissingTable);
  // The byte FF comes out as U+FFFD, the bytes EF BF BD, while the letters around it are still
  // upper-cased.
  const auto names = cleanModuleNames(" sensor ,sys\xFFtem");
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (Names{"SENSOR", "SYS\xEF\xBF\xBDTEM"}));
}

TEST(ModuleNamesTest, JoinsWithCommasOnly) {
  EXPECT_EQ(joinModuleNames({}), "");
  EXPECT_EQ(joinModuleNames({"SENSOR"}), "SENSOR");
  // The blank inside A B stays as it is: joining adds no quotes or blanks.
  EXPECT_EQ(joinModuleNames({"SENSOR", "SYSTEM", "A B"}), "SENSOR,SYSTEM,A B");
}

}  // namespace
}  // namespace norvane
