// Unicode character properties, answered by ICU's tables.
#include "platform/text/unicode.h"

#include <unicode/uchar.h>

namespace platform::text::unicode {

bool isPrintable(char32_t codePoint) {
  if (codePoint == U' ')
    return true;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool isWhiteSpace(char32_t codePoint) {
  return u_isUWhiteSpace(static_cast<UChar32>(codePoint)) != 0;
}

char32_t toUpperSimple(char32_t codePoint) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(codePoint)));
}

}  // namespace platform::text::unicode
