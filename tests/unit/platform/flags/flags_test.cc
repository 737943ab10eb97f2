#include "platform/flags/flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::flags {
namespace {

const std::vector<Spec> kTable = {
    {"s", std::string("d"), "a string"},
    {"b", false, "a switch"},
    {"on", true, "a switch that starts on"},
    {"n", std::int64_t{5}, "an integer"},
    {"u", std::uint64_t{7}, "an unsigned integer"},
};

std::string show(const Value& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "true" : "false";
        else
          return std::to_string(v);
      },
      value);
}

// The result as one line: "help", "error: <message>", or every value by name.
std::string parseToText(std::vector<std::string> args) {
  const auto result = parse(kTable, args);
  if (std::holds_alternative<HelpRequest>(result))
    return "help";
  if (const auto* error = std::get_if<ParseError>(&result))
    return "error: " + error->message;
  const auto& values = std::get<Values>(result);
  std::string text;
  for (std::size_t i = 0; i < kTable.size(); ++i)
    text += (i ? " " : "") + kTable[i].name + "=" + show(values[i]);
  return text;
}

TEST(FlagsParseTest, ReadsTheArgumentGrammar) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{}, "s=d b=false on=true n=5 u=7"},
      {{"-s", "x", "--b", "-n=1", "--u=2"}, "s=x b=true on=true n=1 u=2"},
      {{"--s="}, "s= b=false on=true n=5 u=7"},
      {{"-s=a=b"}, "s=a=b b=false on=true n=5 u=7"},
      {{"-s", "-b"}, "s=-b b=false on=true n=5 u=7"},  // the next argument, whatever it is
      {{"-s", "--"}, "s=-- b=false on=true n=5 u=7"},
      {{"-n=1", "-n=2"}, "s=d b=false on=true n=2 u=7"},  // the last occurrence wins
      {{"-b=false", "-on=0"}, "s=d b=false on=false n=5 u=7"},
      // A switch never takes the next argument: "false" is a non-option and ends parsing.
      {{"-on", "false", "-n=1"}, "s=d b=false on=true n=5 u=7"},
      {{"-n=1", "file", "-n=2"}, "s=d b=false on=true n=1 u=7"},
      {{"-n=1", "-", "-n=2"}, "s=d b=false on=true n=1 u=7"},
      {{"-n=1", "", "-n=2"}, "s=d b=false on=true n=1 u=7"},
      {{"-n=1", "--", "-n=2"}, "s=d b=false on=true n=1 u=7"},
      {{"-n=1", "--", "--foo"}, "s=d b=false on=true n=1 u=7"},
      {{"-n=1", "file", "---x"}, "s=d b=false on=true n=1 u=7"},
      {{"---x"}, "error: bad flag syntax: ---x"},
      {{"-=x"}, "error: bad flag syntax: -=x"},
      {{"--=x"}, "error: bad flag syntax: --=x"},
      {{"--foo=1"}, "error: flag provided but not defined: -foo"},
      {{"--S=x"}, "error: flag provided but not defined: -S"},
      {{"-h"}, "help"},
      {{"--help=false"}, "help"},
      {{"-help", "--foo"}, "help"},
      {{"--foo", "-h"}, "error: flag provided but not defined: -foo"},
      {{"-n=x", "-help"}, "error: invalid value \"x\" for flag -n: parse error"},
      {{"-b=maybe"}, "error: invalid boolean value \"maybe\" for -b: parse error"},
      {{"-b="}, "error: invalid boolean value \"\" for -b: parse error"},
      {{"-b=yes\n"}, "error: invalid boolean value \"yes\\n\" for -b: parse error"},
      {{"-s"}, "error: flag needs an argument: -s"},
      {{"-b", "--n"}, "error: flag needs an argument: -n"},
      {{"-n", "x"}, "error: invalid value \"x\" for flag -n: parse error"},
      {{"-n="}, "error: invalid value \"\" for flag -n: parse error"},
      {{"-n=9223372036854775808"},
       "error: invalid value \"9223372036854775808\" for flag -n: value out of range"},
      {{"-u=-1"}, "error: invalid value \"-1\" for flag -u: parse error"},
      {{"-u=0x1_0000_0000_0000_0000"},
       "error: invalid value \"0x1_0000_0000_0000_0000\" for flag -u: value out of range"},
      {{"-n=99999999999999999999x"},
       "error: invalid value \"99999999999999999999x\" for flag -n: parse error"},
      {{"-u=100000000000000000000_"},
       "error: invalid value \"100000000000000000000_\" for flag -u: parse error"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args)
      joined += "[" + a + "]";
    EXPECT_EQ(parseToText(c.args), c.expected) << joined;
  }
}

TEST(FlagsParseTest, AcceptsTheSwitchSpellings) {
  for (const std::string yes : {"1", "t", "T", "TRUE", "true", "True"})
    EXPECT_EQ(parseToText({"-b=" + yes}), "s=d b=true on=true n=5 u=7") << yes;
  for (const std::string no : {"0", "f", "F", "FALSE", "false", "False"})
    EXPECT_EQ(parseToText({"-on=" + no}), "s=d b=false on=false n=5 u=7") << no;
  for (const std::string other : {"tRUE", "yes", "on", "2", " true", "true "})
    EXPECT_EQ(parseToText({"-b=" + other}).substr(0, 30), "error: invalid boolean value \"")
        << other;
}

// "ok <value>", "malformed" or "range".
template <class T>
std::string numberToText(const Expected<T, NumberError>& result) {
  if (result)
    return "ok " + std::to_string(*result);
  return result.error() == NumberError::malformed ? "malformed" : "range";
}

TEST(FlagsNumberTest, ReadsSignedIntegers) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"0", "ok 0"},
      {"1000", "ok 1000"},
      {"010", "ok 8"},
      {"00", "ok 0"},
      {"0x10", "ok 16"},
      {"0X1f", "ok 31"},
      {"0xFF", "ok 255"},
      {"0o17", "ok 15"},
      {"0O17", "ok 15"},
      {"0b101", "ok 5"},
      {"0B1", "ok 1"},
      {"+5", "ok 5"},
      {"-5", "ok -5"},
      {"-0x10", "ok -16"},
      {"1_000", "ok 1000"},
      {"1_0_0", "ok 100"},
      {"0x_1f", "ok 31"},
      {"0b_1", "ok 1"},
      {"0_7", "ok 7"},
      {"-1_0", "ok -10"},
      {"9223372036854775807", "ok 9223372036854775807"},
      {"-9223372036854775808", "ok -9223372036854775808"},
      {"0x7fffffffffffffff", "ok 9223372036854775807"},
      {"9223372036854775808", "range"},
      {"-9223372036854775809", "range"},
      {"99999999999999999999", "range"},
      {"0x1FFFFFFFFFFFFFFFF", "range"},
      {"1_000_000_000_000_000_000_000", "range"},
      // Malformed whatever the size: the overflow comes first in the scan, the fault later.
      {"99999999999999999999x", "malformed"},
      {"-99999999999999999999x", "malformed"},
      {"9223372036854775808x", "malformed"},
      {"_99999999999999999999", "malformed"},
      {"99999999999999999999_", "malformed"},
      {"999999999999999999__99", "malformed"},
      {"0x1FFFFFFFFFFFFFFFFg", "malformed"},
      {"0b1" + std::string(70, '0') + "2", "malformed"},
      {"0777777777777777777777778", "malformed"},
      {"x99999999999999999999", "malformed"},
      {"", "malformed"},
      {"+", "malformed"},
      {"-", "malformed"},
      {"+-1", "malformed"},
      {"08", "malformed"},
      {"0_8", "malformed"},
      {"0x", "malformed"},
      {"0X", "malformed"},
      {"0o", "malformed"},
      {"0b", "malformed"},
      {"0b2", "malformed"},
      {"0o8", "malformed"},
      {"0x1g", "malformed"},
      {"1e3", "malformed"},
      {"1.0", "malformed"},
      {" 1", "malformed"},
      {"1 ", "malformed"},
      {"_1", "malformed"},
      {"1_", "malformed"},
      {"1__0", "malformed"},
      {"0x_", "malformed"},
      {"0x1_", "malformed"},
      {"-_1", "malformed"},
      {"_", "malformed"},
      {"\xd9\xa1", "malformed"},  // ARABIC-INDIC DIGIT ONE is no digit here
  };
  for (const auto& c : cases)
    EXPECT_EQ(numberToText(parseInteger(c.text)), c.expected) << c.text;
}

TEST(FlagsNumberTest, ReadsUnsignedIntegers) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"0", "ok 0"},
      {"4294967295", "ok 4294967295"},
      {"0xFFFFFFFF", "ok 4294967295"},
      {"18446744073709551615", "ok 18446744073709551615"},
      {"0xffff_ffff_ffff_ffff", "ok 18446744073709551615"},
      {"01777777777777777777777", "ok 18446744073709551615"},
      {"18446744073709551616", "range"},
      {"0x10000000000000000", "range"},
      {"0b1" + std::string(64, '0'), "range"},
      {"100000000000000000000_", "malformed"},
      {"100000000000000000000x", "malformed"},
      {"-100000000000000000000", "malformed"},
      {"+1", "malformed"},
      {"-1", "malformed"},
      {"-0", "malformed"},
      {"", "malformed"},
      {"0x", "malformed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numberToText(parseUnsigned(c.text)), c.expected) << c.text;
}

TEST(FlagsUsageTest, ListsOptionsInByteOrderWithNonZeroDefaults) {
  const std::vector<Spec> table = {
      {"zeta", std::string(""), "Last."},
      {"alpha", std::string("say \"hi\"\t"), "A string."},
      {"al", true, "On by default."},
      {"a-z", false, "Off by default."},
      {"n", std::int64_t{-3}, "Negative."},
      {"m", std::int64_t{0}, "Zero."},
      {"u", std::uint64_t{0}, "Unsigned zero."},
      {"v", std::uint64_t{18446744073709551615u}, "Unsigned max."},
  };
  EXPECT_EQ(usageListing("./prog", table),
            "Usage of ./prog:\n"
            "  -a-z\n"
            "    \tOff by default.\n"
            "  -al\n"
            "    \tOn by default. (default true)\n"
            "  -alpha string\n"
            "    \tA string. (default \"say \\\"hi\\\"\\t\")\n"
            "  -m int\n"
            "    \tZero.\n"
            "  -n int\n"
            "    \tNegative. (default -3)\n"
            "  -u uint\n"
            "    \tUnsigned zero.\n"
            "  -v uint\n"
            "    \tUnsigned max. (default 18446744073709551615)\n"
            "  -zeta string\n"
            "    \tLast.\n");
}

}  // namespace
}  // namespace platform::flags
