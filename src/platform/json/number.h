// Reading one JSON number from text: its grammar and its value as the nearest double.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::json {

// Why a number could not be read.
enum class NumberFault {
  none,
  noDigit,          // no digit after the sign
  noFractionDigit,  // no digit after the decimal point
  noExponentDigit,  // no digit in the exponent
  outOfRange,       // the magnitude is too large for a double
};

struct NumberRead {
  double value;       // the nearest double; a magnitude too small for one reads as a signed zero
  const char* end;    // past the number; at a fault, where a digit was missing
  NumberFault fault;  // none when the number was read
  // What the text looks like, for a writer that copies a number as it stands when it can.
  int digits = 0;          // digits before any exponent, a lone leading 0 not counted
  int fractionDigits = 0;  // digits after the decimal point
  bool exponent = false;   // an exponent part is present
};

// True for the bytes a number can start with: '-' and the digits. Inline: the reader asks it
// at every value.
inline bool startsNumber(char c) {
  return c == '-' || (c >= '0' && c <= '9');
}

namespace detail {

// The value of eight digits, the first in the lowest byte, each byte holding 0 to 9: pairs,
// then quads, then all eight, three multiplications in all.
inline std::uint64_t eightDigits(std::uint64_t values) {
  values = (values & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
  values = (values & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
  return (values & 0x0000FFFF0000FFFFu) * 42949672960001 >> 32;
}

// Reads the digits at `p` into `mantissa`, eight at a time where the text allows; returns past
// them. The mantissa wraps on long numbers, where it is not used.
inline const char* scanDigits(const char* p, const char* end, std::uint64_t& mantissa) {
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
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  return p;
}

// The exponent part at `p` (past the 'e'), added to `exponent`; returns past it, or where a
// digit is missing with noExponentDigit in `fault`. Its value saturates far beyond any
// double's range, where the result is decided already.
const char* scanExponent(const char* p, const char* end, int& exponent, NumberFault& fault);

// The value of the well-formed number `text` by the general conversion, or false when it is
// too large for a double.
bool convertInFull(std::string_view text, bool negative, double& value);

}  // namespace detail

// Reads the number that starts at `p` (a '-' or a digit) and ends at the first byte past its
// grammar, never reading at or past `end`. Fails with the fault and the place it was found.
// Inline: the reader calls it at every number.
inline NumberRead readNumber(const char* p, const char* end) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const char* start = p;
  const bool negative = *p == '-';
  if (negative)
    ++p;
  // The integer part: a lone 0, or digits that do not start with 0.
  if (p == end || !isDigit(*p))
    return {.value = 0, .end = p, .fault = NumberFault::noDigit};
  std::uint64_t mantissa = 0;
  int digits = 0;
  if (*p == '0') {
    ++p;
  } else {
    const char* first = p;
    p = detail::scanDigits(p, end, mantissa);
    digits = static_cast<int>(p - first);
  }
  int fractionDigits = 0;
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p))
      return {.value = 0, .end = p, .fault = NumberFault::noFractionDigit};
    const char* first = p;
    p = detail::scanDigits(p, end, mantissa);
    fractionDigits = static_cast<int>(p - first);
    digits += fractionDigits;
  }
  int exponent = -fractionDigits;
  const bool exponentPart = p != end && (*p == 'e' || *p == 'E');
  if (exponentPart) {
    NumberFault fault = NumberFault::none;
    p = detail::scanExponent(p + 1, end, exponent, fault);
    if (fault != NumberFault::none)
      return {.value = 0, .end = p, .fault = fault};
  }
  NumberRead read{.value = 0,
                  .end = p,
                  .fault = NumberFault::none,
                  .digits = digits,
                  .fractionDigits = fractionDigits,
                  .exponent = exponentPart};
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
    read.value = negative ? -number : number;
  } else if (!detail::convertInFull(std::string_view(start, static_cast<std::size_t>(p - start)),
                                    negative, read.value)) {
    read.fault = NumberFault::outOfRange;
  }
  return read;
}

}  // namespace platform::json
