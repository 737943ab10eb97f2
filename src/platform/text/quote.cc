// The %q form of a text.
#include "platform/text/quote.h"

#include <cstdio>

#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace platform::text {
namespace {

// `digits` is a minimum width padded with zeros, so 0x1B with 2 digits gives \x1b. The longest
// result here, \U and 8 digits, takes 11 bytes with its NUL and fits `buf`.
void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out.append(buf);
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\a':
      out.append("\\a");
      return;
    case U'\b':
      out.append("\\b");
      return;
    case U'\f':
      out.append("\\f");
      return;
    case U'\n':
      out.append("\\n");
      return;
    case U'\r':
      out.append("\\r");
      return;
    case U'\t':
      out.append("\\t");
      return;
    case U'\v':
      out.append("\\v");
      return;
    default:
      break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    appendHex(out, "\\x", static_cast<unsigned>(cp), 2);
  } else if (cp <= 0xFFFF) {
    appendHex(out, "\\u", static_cast<unsigned>(cp), 4);
  } else {
    appendHex(out, "\\U", static_cast<unsigned>(cp), 8);
  }
}

}  // namespace

Expected<std::string, std::string> quote(std::string_view text) {
  const auto properties = unicode::propertiesFor(text);
  if (!properties)
    return unexpected(properties.error());
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::Decoded d = utf8::decode(text.substr(i));
    // Tested before the code point: an invalid byte decodes to U+FFFD, which isPrintable accepts,
    // so it would be copied raw. The unsigned char cast stops sign extension, which could print
    // 0xFF as ffffffff.
    if (!d.valid) {
      appendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
    } else if (d.codePoint == U'"' || d.codePoint == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(d.codePoint));
    } else if (properties->isPrintable(d.codePoint)) {
      out.append(text.substr(i, d.size));
    } else {
      appendEscaped(out, d.codePoint);
    }
    // At least 1 even for an invalid byte, so the loop always advances.
    i += d.size;
  }
  out.push_back('"');
  return out;
}

}  // namespace platform::text
