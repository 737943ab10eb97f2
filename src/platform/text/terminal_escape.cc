// Escaping control characters for terminals. No library offers this exact set (C0 but tab and
// line feed, DEL, C1, stray bytes), so it is a short loop over the UTF-8 decoder.
#include "platform/text/terminal_escape.h"

#include <cstdio>

#include "platform/text/utf8.h"

namespace platform::text {
namespace {

bool isControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

void appendEscape(std::string& out, const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

}  // namespace

bool needsTerminalEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {  // the common case, without decoding
      ++i;
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(text.substr(i));
    if (!decoded.valid || isControl(decoded.codePoint))
      return true;
    i += decoded.size;
  }
  return false;
}

std::string escapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text.substr(i));
    if (!decoded.valid)
      appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[i]));
    else if (decoded.codePoint == 0x7F || (isControl(decoded.codePoint) && decoded.size == 1))
      appendEscape(out, "\\x%02x", static_cast<unsigned>(decoded.codePoint));
    else if (isControl(decoded.codePoint))
      appendEscape(out, "\\u%04x", static_cast<unsigned>(decoded.codePoint));
    else
      out.append(text.substr(i, decoded.size));
    i += decoded.size;
  }
  return out;
}

}  // namespace platform::text
