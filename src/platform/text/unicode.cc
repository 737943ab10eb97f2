// Unicode character properties, answered by ICU's tables through the table of its functions.
#include "platform/text/unicode.h"

#include <algorithm>

#include "platform/deferred/unicode_library.h"

namespace platform::text::unicode {
namespace {

constexpr bool isAscii(char32_t codePoint) {
  return codePoint < 0x80;
}

}  // namespace

bool Properties::isPrintable(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint >= U' ' && codePoint < 0x7F;
  const auto mask = U_MASK(icu_->charType(static_cast<UChar32>(codePoint)));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool Properties::isWhiteSpace(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint == U' ' || (codePoint >= U'\t' && codePoint <= U'\r');
  return icu_->isUWhiteSpace(static_cast<UChar32>(codePoint)) != 0;
}

char32_t Properties::toUpperSimple(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint >= U'a' && codePoint <= U'z' ? codePoint - (U'a' - U'A') : codePoint;
  return static_cast<char32_t>(icu_->toUpper(static_cast<UChar32>(codePoint)));
}

Expected<Properties, std::string> propertiesFor(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii)
    return Properties(nullptr);
  auto icu = deferred::unicodeFunctions();
  if (!icu)
    return unexpected(std::move(icu).error());
  return Properties(*icu);
}

}  // namespace platform::text::unicode
