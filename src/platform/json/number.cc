// JSON numbers: the grammar scan gathers what a one-step conversion needs, and std::from_chars
// rounds whatever that conversion cannot.
#include "platform/json/number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace platform::json {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// What the scan learns on the way: the digits as one integer (which matters only while there
// are few of them), how many there were, and the power of ten the last one stands at.
struct Digits {
  std::uint64_t mantissa = 0;
  int count = 0;
  int exponent = 0;
  int fraction = 0;  // digits after the decimal point
  bool exponentPart = false;
};

// The integer part at `p`: a lone 0, or digits that do not start with 0.
NumberFault scanInteger(const char*& p, const char* end, Digits& digits) {
  if (p < end && *p == '0') {
    ++p;
    return NumberFault::none;
  }
  if (p == end || !isDigit(*p))
    return NumberFault::noDigit;
  for (; p < end && isDigit(*p); ++p, ++digits.count)
    digits.mantissa = digits.mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  return NumberFault::none;
}

// The fraction at `p`, if one starts there.
NumberFault scanFraction(const char*& p, const char* end, Digits& digits) {
  if (p == end || *p != '.')
    return NumberFault::none;
  ++p;
  if (p == end || !isDigit(*p))
    return NumberFault::noFractionDigit;
  const char* first = p;
  for (; p < end && isDigit(*p); ++p, ++digits.count, --digits.exponent)
    digits.mantissa = digits.mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  digits.fraction = static_cast<int>(p - first);
  return NumberFault::none;
}

// The exponent at `p`, if one starts there. Its value saturates far beyond any double's range,
// where the result is decided already.
NumberFault scanExponent(const char*& p, const char* end, Digits& digits) {
  if (p == end || (*p != 'e' && *p != 'E'))
    return NumberFault::none;
  ++p;
  digits.exponentPart = true;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  if (p == end || !isDigit(*p))
    return NumberFault::noExponentDigit;
  int written = 0;
  for (; p < end && isDigit(*p); ++p)
    written = std::min(written * 10 + (*p - '0'), 100'000);
  digits.exponent += negative ? -written : written;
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

// The value of the well-formed number `text`, whose scan found `digits`.
NumberRead convert(std::string_view text, const Digits& digits, bool negative) {
  const char* end = text.data() + text.size();
  // Up to 15 digits and a power of ten up to 22 are both exact doubles, so one multiplication
  // or division rounds correctly (Clinger's fast path); the rest goes to the general parser.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (digits.count <= 15 && digits.exponent >= -22 && digits.exponent <= 22) {
    auto number = static_cast<double>(digits.mantissa);
    if (digits.exponent > 0)
      number *= kPowers[digits.exponent];
    else if (digits.exponent < 0)
      number /= kPowers[-digits.exponent];
    return {negative ? -number : number, end, NumberFault::none};
  }
  double number = 0;
  const std::from_chars_result result = std::from_chars(text.data(), end, number);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(text))
      return {0, end, NumberFault::outOfRange};
    number = negative ? -0.0 : 0.0;
  }
  return {number, end, NumberFault::none};
}

}  // namespace

NumberRead readNumber(const char* p, const char* end) {
  const char* start = p;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  Digits digits;
  NumberFault fault = scanInteger(p, end, digits);
  if (fault == NumberFault::none)
    fault = scanFraction(p, end, digits);
  if (fault == NumberFault::none)
    fault = scanExponent(p, end, digits);
  if (fault != NumberFault::none)
    return {0, p, fault};
  NumberRead read =
      convert(std::string_view(start, static_cast<std::size_t>(p - start)), digits, negative);
  read.digits = digits.count;
  read.fractionDigits = digits.fraction;
  read.exponent = digits.exponentPart;
  return read;
}

}  // namespace platform::json
