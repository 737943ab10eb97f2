// The ICU functions the program calls, as the one table its Unicode companion module exports.
#pragma once

#include <unicode/uchar.h>

#include <cstdint>

#include "platform/deferred/module_stamp.h"

namespace platform::deferred {

struct UnicodeFunctions {
  ModuleStamp stamp;
  decltype(&u_charType) charType;
  decltype(&u_isUWhiteSpace) isUWhiteSpace;
  decltype(&u_toupper) toUpper;
};

inline constexpr std::uint32_t kUnicodeFunctionsLayout = 1;
inline constexpr char kUnicodeFunctionsSymbol[] = "unicode_table";

}  // namespace platform::deferred

// The table itself: defined in the Unicode companion, and linked in directly only by programs that
// link the libraries themselves (tests, fuzzers, benchmarks); others find it by its name.
extern "C" const platform::deferred::UnicodeFunctions unicode_table;
