// Unicode character properties, answered by ICU's tables through the table of its functions.
#include "platform/text/unicode.h"

#include "platform/deferred/unicode_library.h"
#include "platform/text/utf8.h"

namespace platform::text::unicode {
namespace {

constexpr bool isAscii(char32_t codePoint) {
  return codePoint < 0x80;
}

// U+FFFD, which stands for each byte that is not UTF-8, has fixed answers (a symbol, not white
// space, no case): text whose only characters beyond ASCII are such bytes needs no table.
constexpr bool isReplacement(char32_t codePoint) {
  return codePoint == utf8::kReplacement;
}

bool needsTable(std::string_view text) {
  while (!text.empty()) {
    if (static_cast<unsigned char>(text.front()) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(text);
    if (!isReplacement(decoded.codePoint))
      return true;
    text.remove_prefix(decoded.size);
  }
  return false;
}

}  // namespace

bool Properties::isPrintable(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint >= U' ' && codePoint < 0x7F;
  if (isReplacement(codePoint))
    return true;
  const auto mask = U_MASK(icu_->charType(static_cast<UChar32>(codePoint)));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool Properties::isWhiteSpace(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint == U' ' || (codePoint >= U'\t' && codePoint <= U'\r');
  if (isReplacement(codePoint))
    return false;
  return icu_->isUWhiteSpace(static_cast<UChar32>(codePoint)) != 0;
}

char32_t Properties::toUpperSimple(char32_t codePoint) const {
  if (isAscii(codePoint))
    return codePoint >= U'a' && codePoint <= U'z' ? codePoint - (U'a' - U'A') : codePoint;
  if (isReplacement(codePoint))
    return codePoint;
  return static_cast<char32_t>(icu_->toUpper(static_cast<UChar32>(codePoint)));
}

Expected<Properties, std::string> propertiesFor(std::string_view text) {
  if (!needsTable(text))
    return Properties(nullptr);
  auto icu = deferred::unicodeFunctions();
  if (!icu)
    return unexpected(std::move(icu).error());
  return Properties(*icu);
}

}  // namespace platform::text::unicode
