// The shortest decimal digits of a double, and the plain and exponent layouts built from them.
#pragma once

#include <cstddef>

namespace platform::json {

// value = ±d.ddd × 10^exponent with the fewest digits that read back as the same double.
struct FloatDigits {
  bool negative = false;
  int count = 0;     // 1 to 17
  int exponent = 0;  // decimal place of the first digit; 0 for zero
  char digits[17] = {};
};

// Room for either layout of any finite double, sign included.
inline constexpr std::size_t kFloatTextCapacity = 32;

// The digits of a finite `value`; zero gives the single digit 0 (negative for -0).
FloatDigits shortestDigits(double value);

// Writes the digits without an exponent (123000, 0.00012, 1.5) at `out`; returns the end.
char* writePlain(char* out, const FloatDigits& digits);

// Writes d.ddde±x at `out`, with at least `minExponentDigits` exponent digits; returns the end.
char* writeExponent(char* out, const FloatDigits& digits, int minExponentDigits);

}  // namespace platform::json
