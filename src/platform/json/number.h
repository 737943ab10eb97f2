// Reading one JSON number from text: its grammar and its value as the nearest double.
#pragma once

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

// Reads the number that starts at `p` (a '-' or a digit) and ends at the first byte past its
// grammar, never reading at or past `end`. Fails with the fault and the place it was found.
NumberRead readNumber(const char* p, const char* end);

}  // namespace platform::json
