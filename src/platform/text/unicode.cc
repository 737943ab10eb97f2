// Unicode character properties, answered by ICU's tables. ASCII, which is nearly all the text a
// run handles, is answered here, so that ICU is loaded only when other text comes along.
#include "platform/text/unicode.h"

#include <unicode/uchar.h>

namespace platform::text::unicode {
namespace {

constexpr bool isAscii(char32_t codePoint) {
  return codePoint < 0x80;
}

}  // namespace

bool isPrintable(char32_t codePoint) {
  if (isAscii(codePoint))
    return codePoint >= U' ' && codePoint < 0x7F;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool isWhiteSpace(char32_t codePoint) {
  if (isAscii(codePoint))
    return codePoint == U' ' || (codePoint >= U'\t' && codePoint <= U'\r');
  return u_isUWhiteSpace(static_cast<UChar32>(codePoint)) != 0;
}

char32_t toUpperSimple(char32_t codePoint) {
  if (isAscii(codePoint))
    return codePoint >= U'a' && codePoint <= U'z' ? codePoint - (U'a' - U'A') : codePoint;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(codePoint)));
}

}  // namespace platform::text::unicode
