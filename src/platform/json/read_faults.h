// The words and small helpers that both JSON readers share, so that the tree reader and the
// reader of text arriving in pieces describe every fault in exactly the same way.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::json {

inline constexpr const char* kEndOfInput = "unexpected end of JSON input";
inline constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

inline bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The value of a hex digit, or -1.
inline int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The character a one-letter escape stands for ('\n' for the "n" of "\n"), or 0 for "u", which
// is followed by hex digits, and for a letter that is no escape.
inline char shortEscape(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The character at `p` as it appears in an error text: in single quotes, escaped like %q. Fails
// as text::quote does.
Expected<std::string, std::string> quoteCharacter(const char* p, const char* end);

// A literal as an error text shows it: whole when short, else its start.
std::string shortened(std::string_view literal);

}  // namespace platform::json
