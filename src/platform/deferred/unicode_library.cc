// ICU's functions as the program calls them, answered by ICU itself once the Unicode companion
// module is loaded at the first call. ASCII text never gets here (text::unicode answers it), so
// a run whose text is all ASCII never maps ICU and its 30 MB of data.
#include <unicode/uchar.h>

#include "platform/deferred/companion.h"
#include "platform/deferred/unicode_functions.h"

namespace platform::deferred {
namespace {

const UnicodeFunctions* icu() {
  static Companion<UnicodeFunctions> companion(UNICODE_COMPANION_FILE, kUnicodeFunctionsSymbol);
  return companion.table();
}

}  // namespace
}  // namespace platform::deferred

// Without ICU (a damaged installation) every other character reads as unassigned: printed
// escaped, never taken for a blank, never cased.
U_CAPI int8_t U_EXPORT2 u_charType(UChar32 c) {
  const auto* functions = platform::deferred::icu();
  return functions != nullptr ? functions->charType(c) : static_cast<int8_t>(U_UNASSIGNED);
}

U_CAPI UBool U_EXPORT2 u_isUWhiteSpace(UChar32 c) {
  const auto* functions = platform::deferred::icu();
  return functions != nullptr ? functions->isUWhiteSpace(c) : UBool{false};
}

U_CAPI UChar32 U_EXPORT2 u_toupper(UChar32 c) {
  const auto* functions = platform::deferred::icu();
  return functions != nullptr ? functions->toUpper(c) : c;
}
