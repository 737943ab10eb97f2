// Unicode character properties: printability, White_Space and simple upper case. ASCII, which is
// nearly all the text a run handles, is answered here, and so is U+FFFD, the stand-in for bytes
// that are not UTF-8; every other character by ICU, whose table the program loads only when a
// text holds such a character.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/deferred/unicode_functions.h"

namespace platform::text::unicode {

// The properties of the characters of one text.
class Properties {
 public:
  // Asks `icu` about every other character; null when the text has none, and then no such
  // character may be asked about.
  explicit Properties(const deferred::UnicodeFunctions* icu) : icu_(icu) {}

  // Letters, marks, numbers, punctuation and symbols, plus the ASCII blank (U+0020).
  bool isPrintable(char32_t codePoint) const;

  // The Unicode White_Space property.
  bool isWhiteSpace(char32_t codePoint) const;

  // The simple (one character to one character) upper-case mapping; unchanged when there is
  // none.
  char32_t toUpperSimple(char32_t codePoint) const;

 private:
  const deferred::UnicodeFunctions* icu_;
};

// The properties for the characters of `text`, each invalid UTF-8 byte read as U+FFFD: ICU's
// table only when a character other than those is in it. Fails when that table cannot be
// loaded, with the failure of deferred::unicodeFunctions.
Expected<Properties, std::string> propertiesFor(std::string_view text);

}  // namespace platform::text::unicode
