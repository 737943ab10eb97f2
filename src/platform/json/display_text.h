// How values appear inside messages: the %v display text, and the %s verb with its width and
// the wrong-kind marker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace platform::json {

// The %v display text: <nil>, true/false, numbers with the exponent form from 1e6 and below
// 1e-4 (1e+06, 1.5e-07), strings bare, [a b], map[k:v ...] in key order.
std::string displayText(const json::Value& value);

// The display text of a decoded answer: that of its object, and map[] for the null object.
std::string displayText(const json::JsonObject& object);

// The display text of a number alone.
std::string displayNumber(double value);

// %-Ns: `text` followed by blanks up to `width` code points (an invalid byte counts as one);
// a longer text is left whole.
std::string padRight(std::string_view text, std::size_t width);

// %s or %-Ns of a value that should be a string: the text (padded) when it is one, else the
// wrong-kind marker %!s(<nil>) for a missing (nullptr) or null value, or %!s(kind=display)
// with the width applied to the display text inside the parentheses.
std::string formatString(const json::Value* value, std::size_t width = 0);

}  // namespace platform::json
