// Escaping control characters for terminals. No library offers this exact set (C0 but tab and
// line feed, DEL, C1, stray bytes), so it is a short loop over the UTF-8 decoder.
#include "platform/text/terminal_escape.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace platform::text {
namespace {

bool isControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
}

// `prefix` and the byte in two lower-case hex digits.
void appendEscape(std::string& out, std::string_view prefix, unsigned char value) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out.append(prefix);
  out.push_back(kHexDigits[value >> 4]);
  out.push_back(kHexDigits[value & 0xF]);
}

// Printable ASCII, tab and line feed: never escaped, and read without decoding.
bool isPlainAscii(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n';
}

// The character `bytes`, as decoded, or its escape.
void appendEscaped(std::string& out, std::string_view bytes, const utf8::Decoded& decoded) {
  if (!decoded.valid)
    appendEscape(out, "\\x", static_cast<unsigned char>(bytes[0]));
  else if (decoded.codePoint == 0x7F || (isControl(decoded.codePoint) && decoded.size == 1))
    appendEscape(out, "\\x", static_cast<unsigned char>(decoded.codePoint));
  else if (isControl(decoded.codePoint))  // C1, U+0080..U+009F
    appendEscape(out, "\\u00", static_cast<unsigned char>(decoded.codePoint));
  else
    out.append(bytes);
}

}  // namespace

bool needsTerminalEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (isPlainAscii(static_cast<unsigned char>(text[i]))) {  // the common case, without decoding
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

// Runs of printable ASCII, tab and line feed, the bulk of most texts, are copied whole; only
// the other bytes are decoded.
void escapeForTerminal(std::string_view text, const std::function<bool(std::string_view)>& write) {
  std::string out;
  out.reserve(std::min(text.size(), kTerminalEscapePiece) + 16);
  for (std::size_t i = 0; i < text.size();) {
    // What is held stays below a piece (and one escape) however long the run.
    const std::size_t stop = std::min(text.size(), i + (kTerminalEscapePiece - out.size()));
    const std::size_t run = i;
    while (i < stop && isPlainAscii(static_cast<unsigned char>(text[i])))
      ++i;
    out.append(text.substr(run, i - run));
    if (i < stop) {
      const utf8::Decoded decoded = utf8::decode(text.substr(i));
      appendEscaped(out, text.substr(i, decoded.size), decoded);
      i += decoded.size;
    }
    if (out.size() >= kTerminalEscapePiece || i == text.size()) {
      if (!out.empty() && !write(out))
        return;
      out.clear();
    }
  }
}

std::string escapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeForTerminal(text, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

}  // namespace platform::text
