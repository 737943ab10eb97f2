/*
 * Checks the number scanner on its own, below the JSON reader. Each read returns a value, a fault
 * and the position where scanning ended, and the tests compare that position with an offset into
 * the input. They cover exact rounding, where a number stops and which fault is reported where.
 */
#include "platform/json/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace platform::json {
namespace {

// The returned end points into the text, so the string is taken by reference; a copy would make
// the comparisons with the caller's data meaningless.
NumberRead readAll(const std::string& text) {
  return readNumber(text.data(), text.data() + text.size());
}

TEST(JsonNumberTest, ReadsTheNearestDouble) {
  // 9007199254740993 is 2^53 + 1 and lies midway between two doubles. A number too small for a
  // double becomes a zero with its sign and is no fault, unlike one too large.
  struct Case {
    std::string in;
    double value;
  } cases[] = {
      {"0", 0},
      {"-0", -0.0},
      {"-12", -12},
      {"1.0", 1},
      {"2.50", 2.5},
      {"1E2", 100},
      {"1e+2", 100},
      {"25e-1", 2.5},
      {"0.1", 0.1},
      {"-0.0e3", -0.0},
      {"123.456e-2", 1.23456},
      {"1.5e22", 1.5e22},
      {"9007199254740993", 9007199254740992.0},  // halfway: rounds to even
      {"0.1000000000000000055511151231257827", 0.1},
      {"4.35", 4.35},
      {"0.000000000000000000001", 1e-21},
      {"123456789012345", 123456789012345.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"0.0000000000000000000000000000000000000001e-400", 0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9e-324", 5e-324},
  };
  for (const auto& c : cases) {
    const NumberRead number = readAll(c.in);
    ASSERT_EQ(number.fault, NumberFault::none) << c.in;
    // Bit for bit, so that -0 and 0 differ.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(number.value), std::bit_cast<std::uint64_t>(c.value))
        << c.in << " read as " << number.value;
    EXPECT_EQ(number.end, c.in.data() + c.in.size()) << c.in;
  }
}

TEST(JsonNumberTest, EndsAtTheFirstByteOutsideItsGrammar) {
  // Stopping early is no fault here, so the caller must look at what follows the end: 01 reads as
  // 0 with length 1, and 7e1.5 as 70 with length 3.
  struct Case {
    std::string in;
    double value;
    std::size_t length;
  } cases[] = {
      {"01", 0, 1},     {"12,", 12, 2},   {"-3.5e2]", -350, 6},
      {"1.5x", 1.5, 3}, {"7e1.5", 70, 3}, {"2 3", 2, 1},
  };
  for (const auto& c : cases) {
    const NumberRead number = readAll(c.in);
    ASSERT_EQ(number.fault, NumberFault::none) << c.in;
    EXPECT_EQ(number.value, c.value) << c.in;
    EXPECT_EQ(number.end, c.in.data() + c.length) << c.in;
  }
}

TEST(JsonNumberTest, ReportsTheFaultAndWhereItWasFound) {
  // The exponent exceeds a signed 64-bit integer, so adding up its digits must not wrap round to a
  // small value.
  const std::string huge = "1000000000000000000000000000000000000000000e99999999999999999999";
  // A missing digit is reported at the byte that stands in its place, or at the end of the text. A
  // range fault is reported after the whole number, so 1e999] gives 5. 0.001e312 equals 1e309,
  // which shows that the range depends on the value and not on the exponent alone.
  struct Case {
    std::string in;
    NumberFault fault;
    std::size_t at;
  } cases[] = {
      {"-", NumberFault::noDigit, 1},
      {"-a", NumberFault::noDigit, 1},
      {"-.5", NumberFault::noDigit, 1},
      {"1.", NumberFault::noFractionDigit, 2},
      {"1.e5", NumberFault::noFractionDigit, 2},
      {"1e+", NumberFault::noExponentDigit, 3},
      {"1ex", NumberFault::noExponentDigit, 2},
      {"1e309", NumberFault::outOfRange, 5},
      {"-1e309", NumberFault::outOfRange, 6},
      {"1e999]", NumberFault::outOfRange, 5},
      {"1.7976931348623159e308", NumberFault::outOfRange, 22},
      {"0.001e312", NumberFault::outOfRange, 9},
      {huge, NumberFault::outOfRange, huge.size()},
  };
  for (const auto& c : cases) {
    const NumberRead number = readAll(c.in);
    EXPECT_EQ(number.fault, c.fault) << c.in;
    EXPECT_EQ(number.end, c.in.data() + c.at) << c.in;
  }
}

}  // namespace
}  // namespace platform::json
