// JSON numbers: the grammar scan gathers what a one-step conversion needs, and std::from_chars
// rounds whatever that conversion cannot.
#include "platform/json/number.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::json {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of eight digits, the first in the lowest byte, each byte holding 0 to 9: pairs,
// then quads, then all eight, three multiplications in all.
std::uint64_t eightDigits(std::uint64_t values) {
  values = (values & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
  values = (values & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
  return (values & 0x0000FFFF0000FFFFu) * 42949672960001 >> 32;
}

// Reads the digits at `p` into `mantissa`, eight at a time where the text allows; returns past
// them. The mantissa wraps on long numbers, where it is not used.
const char* scanDigits(const char* p, const char* end, std::uint64_t& mantissa) {
  static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  while (end - p >= 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, p, sizeof chunk);
    // A digit becomes its value; a byte that is no digit gets a high bit in `others`. A carry
    // out of such a byte spoils only the bytes after it.
    const std::uint64_t values = chunk ^ 0x3030303030303030u;
    const std::uint64_t others = (values | (values + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
    if (others == 0) {
      mantissa = mantissa * 100000000 + eightDigits(values);
      p += 8;
      continue;
    }
    const int count = std::countr_zero(others) / 8;
    if (count > 0)
      mantissa = mantissa * kPowers[count] + eightDigits(values << (8 * (8 - count)));
    return p + count;
  }
  for (; p < end && isDigit(*p); ++p)
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

// The exponent part at `p` (past the 'e'), added to `exponent`. Its value saturates far beyond
// any double's range, where the result is decided already.
NumberFault scanExponent(const char*& p, const char* end, int& exponent) {
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  if (p == end || !isDigit(*p))
    return NumberFault::noExponentDigit;
  int written = 0;
  for (; p < end && isDigit(*p); ++p)
    written = std::min(written * 10 + (*p - '0'), 100'000);
  exponent += negative ? -written : written;
  return NumberFault::none;
}

// Whether a number that std::from_chars found out of range is too large (rather than too small,
// which reads as zero): true when its first significant digit stands at or above the units
// place. `text` is a well-formed JSON number.
bool magnitudeAtLeastOne(std::string_view text) {
  if (text.front() == '-')
    text.remove_prefix(1);
  const std::size_t mantissaEnd = std::min(text.find_first_of("eE"), text.size());
  const std::string_view mantissa = text.substr(0, mantissaEnd);
  std::int64_t exponent = 0;
  if (mantissaEnd < text.size()) {
    std::string_view digits = text.substr(mantissaEnd + 1);
    const bool negative = digits.front() == '-';
    if (digits.front() == '-' || digits.front() == '+')
      digits.remove_prefix(1);
    for (const char digit : digits)  // saturates: far beyond any double either way
      exponent = std::min<std::int64_t>(exponent * 10 + (digit - '0'), 1'000'000'000);
    if (negative)
      exponent = -exponent;
  }
  // The place of the first digit, the units place being 0.
  auto place = static_cast<std::int64_t>(std::min(mantissa.find('.'), mantissa.size())) - 1;
  for (const char digit : mantissa) {
    if (digit == '.')
      continue;
    if (digit != '0')
      return place + exponent >= 0;
    --place;
  }
  return false;
}

// The value of the well-formed number `text`, or false when it is too large for a double.
bool convert(std::string_view text, std::uint64_t mantissa, int digits, int exponent, bool negative,
             double& value) {
  // Up to 15 digits and a power of ten up to 22 are both exact doubles, so one multiplication
  // or division rounds correctly (Clinger's fast path); the rest goes to the general parser.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits <= 15 && exponent >= -22 && exponent <= 22) {
    auto number = static_cast<double>(mantissa);
    if (exponent > 0)
      number *= kPowers[exponent];
    else if (exponent < 0)
      number /= kPowers[-exponent];
    value = negative ? -number : number;
    return true;
  }
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(text))
      return false;
    value = negative ? -0.0 : 0.0;
  }
  return true;
}

}  // namespace

NumberRead readNumber(const char* p, const char* end) {
  NumberRead read{.value = 0, .end = p, .fault = NumberFault::none};
  const auto failed = [&read](const char* at, NumberFault fault) {
    read.end = at;
    read.fault = fault;
    return read;
  };
  const char* start = p;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  std::uint64_t mantissa = 0;
  // The integer part: a lone 0, or digits that do not start with 0.
  if (p == end || !isDigit(*p))
    return failed(p, NumberFault::noDigit);
  if (*p == '0') {
    ++p;
  } else {
    const char* first = p;
    p = scanDigits(p, end, mantissa);
    read.digits = static_cast<int>(p - first);
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p))
      return failed(p, NumberFault::noFractionDigit);
    const char* first = p;
    p = scanDigits(p, end, mantissa);
    read.fractionDigits = static_cast<int>(p - first);
    read.digits += read.fractionDigits;
  }
  int exponent = -read.fractionDigits;
  if (p != end && (*p == 'e' || *p == 'E')) {
    read.exponent = true;
    ++p;
    if (const NumberFault fault = scanExponent(p, end, exponent); fault != NumberFault::none)
      return failed(p, fault);
  }
  read.end = p;
  const std::string_view text(start, static_cast<std::size_t>(p - start));
  if (!convert(text, mantissa, read.digits, exponent, negative, read.value))
    read.fault = NumberFault::outOfRange;
  return read;
}

}  // namespace platform::json
