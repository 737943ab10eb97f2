// The ICU functions the program calls, as the table its Unicode companion module exports.
#pragma once

#include <unicode/uchar.h>

namespace platform::deferred {

struct UnicodeFunctions {
  decltype(&u_charType) charType;
  decltype(&u_isUWhiteSpace) isUWhiteSpace;
  decltype(&u_toupper) toUpper;
};

inline constexpr char kUnicodeFunctionsSymbol[] = "unicode_functions";

}  // namespace platform::deferred
