// JSON text from values: keys in byte order at every depth, HTML-safe escapes, shortest
// round-trip numbers; compact or indented by two blanks per level.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace platform::json
