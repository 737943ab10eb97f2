// JSON numbers: what the inline reading in the header leaves to a call, the exponent and the
// general conversion, where std::from_chars rounds what one step cannot.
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

}  // namespace

namespace detail {

const char* scanExponent(const char* p, const char* end, int& exponent, NumberFault& fault) {
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-'))
    ++p;
  if (p == end || !isDigit(*p)) {
    fault = NumberFault::noExponentDigit;
    return p;
  }
  int written = 0;
  for (; p < end && isDigit(*p); ++p)
    written = std::min(written * 10 + (*p - '0'), 100'000);
  exponent += negative ? -written : written;
  return p;
}

bool convertInFull(std::string_view text, bool negative, double& value) {
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitudeAtLeastOne(text))
      return false;
    value = negative ? -0.0 : 0.0;
  }
  return true;
}

}  // namespace detail
}  // namespace platform::json
