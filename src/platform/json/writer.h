// JSON text from values: keys in byte order at every depth, HTML-safe escapes, shortest
// round-trip numbers; compact or indented by two blanks per level.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/float_digits.h"
#include "platform/json/number.h"
#include "platform/json/structural_index.h"
#include "platform/json/value.h"

namespace platform::json {

enum class Layout { compact, indented };

// Receives the text in large pieces.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view piece) = 0;
};

// Writes `value` as JSON text to `sink`, in pieces of up to about a mebibyte. The text has no
// line feed at its end. Values read from text always write; so do all values the program builds.
void write(const Value& value, Layout layout, TextSink& sink);

// The whole text as one string (small values: request bodies, tests).
std::string toText(const Value& value, Layout layout);

// The number text of the writer: shortest round-trip digits, plain from 1e-6 up to below 1e21,
// otherwise exponent form such as 1e+21 or 1.5e-7.
std::string numberText(double value);

// The least magnitude numberText writes without an exponent.
inline constexpr double kLeastPlain = 1e-6;

// Writes numberText(value) at `out`, which has room for kFloatTextCapacity bytes; returns the end.
char* writeNumber(char* out, double value);

// Whether `text`, a number read as `number`, is already what writeNumber gives for its value, so
// that it can be copied as it stands: a plain decimal of at most 15 digits, with no trailing
// zero in its fraction, at least 1e-6 in magnitude, and not -0.
inline bool writesAsItStands(std::string_view text, const NumberRead& number) {
  // Up to 15 significant digits read back as the same double and are its shortest digits, so
  // a number in the plain layout that has no more is its own text.
  constexpr int kExactDigits = 15;
  if (number.exponent || number.digits > kExactDigits)
    return false;
  if (number.fractionDigits > 0 && text.back() == '0')
    return false;
  if (number.value == 0)
    return text.size() == 1;  // "0"; not "-0"
  return number.value >= kLeastPlain || number.value <= -kLeastPlain;
}

// The escape the writer puts for an ASCII character that may not stand as itself in a string
// (the quote, the backslash, control characters, '<', '>' and '&'), built in `scratch` if need be.
std::string_view asciiEscape(unsigned char c, char (&scratch)[6]);

// Writes `compact`, compact JSON text as write() makes it, to `sink` in the indented layout,
// in pieces of up to about a mebibyte: the same text write() gives for the tree it holds.
void writeIndented(std::string_view compact, TextSink& sink);

// The same with the structural characters found `width` bytes at a time (tests compare them).
void writeIndented(std::string_view compact, TextSink& sink, ScanWidth width);

}  // namespace platform::json
