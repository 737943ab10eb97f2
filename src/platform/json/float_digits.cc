// std::to_chars gives the shortest round-trip digits only in its scientific form (the fixed
// form spells out every digit of large values), so the digits are taken from there and laid
// out here.
#include "platform/json/float_digits.h"

#include <charconv>
#include <cstring>

namespace platform::json {

// Splits a finite double into sign, digits and decimal exponent, and lays these out again in plain
// or exponent form. The digits come from parsing the scientific text of to_chars: 1234.5 gives
// 1.2345e+03, stored as digits 12345 with exponent 3. Both writers advance the output pointer and
// return its end without adding a terminator, so the caller must provide the room and use that
// end.
FloatDigits shortestDigits(double value) {
  char text[kFloatTextCapacity];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  FloatDigits digits;
  const char* p = text;
  if (*p == '-') {
    digits.negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.')
      digits.digits[digits.count++] = *p;
  }
  ++p;  // 'e'
  const bool negativeExponent = *p == '-';
  int exponent = 0;
  // The step past the sign is unconditional because the scientific form writes a plus as well as a
  // minus.
  for (++p; p < result.ptr; ++p)
    exponent = exponent * 10 + (*p - '0');
  digits.exponent = negativeExponent ? -exponent : exponent;
  return digits;
}

char* writePlain(char* out, const FloatDigits& digits) {
  if (digits.negative)
    *out++ = '-';
  const int count = digits.count;
  const int exponent = digits.exponent;
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    // One zero fewer than the exponent's size: digits 12 with exponent -4 give three zeros, hence
    // 0.00012.
    for (int i = -1; i > exponent; --i)
      *out++ = '0';
    std::memcpy(out, digits.digits, static_cast<std::size_t>(count));
    return out + count;
  }
  const int integerDigits = exponent + 1;
  // Places beyond the stored digits are filled with zeros: digits 123 with exponent 5 give 123000.
  for (int i = 0; i < integerDigits; ++i)
    *out++ = i < count ? digits.digits[i] : '0';
  if (count > integerDigits) {
    *out++ = '.';
    const auto fraction = static_cast<std::size_t>(count - integerDigits);
    std::memcpy(out, digits.digits + integerDigits, fraction);
    out += fraction;
  }
  return out;
}

char* writeExponent(char* out, const FloatDigits& digits, int minExponentDigits) {
  if (digits.negative)
    *out++ = '-';
  *out++ = digits.digits[0];
  if (digits.count > 1) {
    *out++ = '.';
    const auto rest = static_cast<std::size_t>(digits.count - 1);
    std::memcpy(out, digits.digits + 1, rest);
    out += rest;
  }
  *out++ = 'e';
  *out++ = digits.exponent < 0 ? '-' : '+';
  const int magnitude = digits.exponent < 0 ? -digits.exponent : digits.exponent;
  char reversed[4];
  int length = 0;
  // Digits come out lowest first, padded to the minimum: 7 with a minimum of 2 is stored as 7, 0
  // and written back as 07. A double's exponent has at most three digits, so the minimum must not
  // exceed the buffer's four.
  for (int rest = magnitude; rest > 0 || length < minExponentDigits; rest /= 10)
    reversed[length++] = static_cast<char>('0' + rest % 10);
  while (length > 0)
    *out++ = reversed[--length];
  return out;
}

}  // namespace platform::json
