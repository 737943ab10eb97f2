#include "platform/json/display_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/tree_reading.h"

namespace platform::json {
namespace {

using norvane::testing::readOrDie;

TEST(DisplayTextTest, ShowsNumbers) {
  // Exponent form starts at a million and below 0.0001: 999999 stays plain and 1000000 becomes
  // 1e+06, while 0.00009 becomes 9e-05. The exponent has at least two digits, and the sign of -0
  // is kept.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1.0", "1"},
      {"2.50", "2.5"},
      {"1E2", "100"},
      {"123456", "123456"},
      {"999999", "999999"},
      {"1000000", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"12345678", "1.2345678e+07"},
      {"0.0001", "0.0001"},
      {"0.00012345", "0.00012345"},
      {"0.000001", "1e-06"},
      {"0.00009", "9e-05"},
      {"1.5e-7", "1.5e-07"},
      {"1e21", "1e+21"},
      {"1e100", "1e+100"},
      {"-2.5e-300", "-2.5e-300"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"-0", "-0"},
      {"0", "0"},
      {"-123.25", "-123.25"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(readOrDie(c.in).root()), c.out) << c.in;
  // JSON has no spelling for infinity or NaN, so these go straight to displayNumber.
  EXPECT_EQ(displayNumber(std::numeric_limits<double>::infinity()), "+Inf");
  EXPECT_EQ(displayNumber(std::nan("")), "NaN");
}

TEST(DisplayTextTest, ShowsValuesOfEveryKind) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"null", "<nil>"},
      {"true", "true"},
      {"false", "false"},
      {R"("a \"quoted\"\ttext")", "a \"quoted\"\ttext"},
      {"[]", "[]"},
      {"{}", "map[]"},
      {R"(["a",null,1000000,[true]])", "[a <nil> 1e+06 [true]]"},
      {R"({"b":{"y":[],"x":"s p"},"a":null,"c":[1,{"k":2}]})",
       "map[a:<nil> b:map[x:s p y:[]] c:[1 map[k:2]]]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(displayText(readOrDie(c.in).root()), c.out) << c.in;

  // Values built as integers show their digits in full, even far above the million where doubles
  // change to exponent form.
  EXPECT_EQ(displayText(json::Value::integer(-7)), "-7");
  EXPECT_EQ(displayText(json::Value::unsignedInteger(18446744073709551615u)),
            "18446744073709551615");
  EXPECT_EQ(displayText(json::JsonObject()), "map[]");  // the null object
}

TEST(DisplayTextTest, ShowsTheDeepestReadableValue) {
  // Nests exactly as deep as the reader accepts by default, so the display code has to cope with
  // whatever depth a default read lets through.
  const std::size_t depth = json::ReadOptions{}.maxDepth;
  std::string text;
  for (std::size_t i = 0; i < depth; ++i)
    text += R"({"k":)";
  text += "1" + std::string(depth, '}');
  std::string expected;
  for (std::size_t i = 0; i < depth; ++i)
    expected += "map[k:";
  expected += "1" + std::string(depth, ']');
  EXPECT_EQ(displayText(readOrDie(text).root()), expected);
}

TEST(DisplayTextTest, PadsByCodePoints) {
  // Width counts code points, not bytes: the arrow and the emoji take seven bytes but count as
  // two, so width 3 adds one space. Text longer than the width is not cut.
  struct Case {
    std::string in;
    std::size_t width;
    std::string out;
  } cases[] = {
      {"", 3, "   "},
      {"wifi", 16, "wifi            "},
      {"caf\xC3\xA9", 6, "caf\xC3\xA9  "},
      {"\xE2\x86\x92\xF0\x9F\x98\x80", 3, "\xE2\x86\x92\xF0\x9F\x98\x80 "},
      {"a\xFF\xFE", 4, "a\xFF\xFE "},  // an invalid byte counts as one
      {"exactly sixteen!", 16, "exactly sixteen!"},
      {"longer than sixteen", 16, "longer than sixteen"},
      {"x", 0, "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(padRight(c.in, c.width), c.out) << c.in;
}

TEST(DisplayTextTest, FormatsStringsAndMarksOtherKinds) {
  const json::Document document =
      readOrDie(R"({"s":"net","n":1234567,"b":true,"a":["x",2],"o":{"k":"v"},"z":null})");
  const json::Value& root = document.root();
  // The width applies to the value inside the marker, not to the whole: 1.234567e+06 has 12
  // characters and gets four spaces before the closing bracket. A missing member and a JSON null
  // look the same and ignore the width.
  struct Case {
    const json::Value* value;
    std::size_t width;
    std::string out;
  } cases[] = {
      {root.find("s"), 0, "net"},
      {root.find("s"), 6, "net   "},
      {nullptr, 0, "%!s(<nil>)"},
      {nullptr, 16, "%!s(<nil>)"},
      {root.find("z"), 16, "%!s(<nil>)"},
      {root.find("n"), 0, "%!s(float64=1.234567e+06)"},
      {root.find("n"), 16, "%!s(float64=1.234567e+06    )"},
      {root.find("b"), 6, "%!s(bool=true  )"},
      {root.find("a"), 0, "%!s([]interface {}=[x 2])"},
      {root.find("o"), 10, "%!s(map[string]interface {}=map[k:v]  )"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatString(c.value, c.width), c.out) << c.out;
}

}  // namespace
}  // namespace platform::json
