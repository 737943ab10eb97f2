// Unicode character properties from ICU: printability, White_Space and simple upper case.
#pragma once

namespace platform::text::unicode {

// Letters, marks, numbers, punctuation and symbols, plus the ASCII blank (U+0020).
bool isPrintable(char32_t codePoint);

// The Unicode White_Space property.
bool isWhiteSpace(char32_t codePoint);

// The simple (one character to one character) upper-case mapping; unchanged when there is none.
char32_t toUpperSimple(char32_t codePoint);

}  // namespace platform::text::unicode
