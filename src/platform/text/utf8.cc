// UTF-8 decoding by the table of well-formed byte sequences (Unicode 15, table 3-7).
#include "platform/text/utf8.h"

namespace platform::text::utf8 {

namespace {

// What a lead byte promises: how many continuation bytes follow, the bits it carries, and the
// range of the first continuation byte, which is narrower after E0 and F0 (no overlong forms),
// ED (no surrogates) and F4 (nothing above U+10FFFF).
struct Lead {
  std::size_t continuations;  // 0 when the byte starts no sequence
  char32_t bits;
  unsigned low, high;
};

Lead leadOf(unsigned char b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF)
    return {1, b0 & 0x1Fu, 0x80u, 0xBFu};
  if (b0 >= 0xE0 && b0 <= 0xEF)
    return {2, b0 & 0x0Fu, b0 == 0xE0 ? 0xA0u : 0x80u, b0 == 0xED ? 0x9Fu : 0xBFu};
  if (b0 >= 0xF0 && b0 <= 0xF4)
    return {3, b0 & 0x07u, b0 == 0xF0 ? 0x90u : 0x80u, b0 == 0xF4 ? 0x8Fu : 0xBFu};
  return {0, 0, 0, 0};
}

}  // namespace

Decoded decode(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80)
    return {b0, 1, true};
  const Decoded invalid{kReplacement, 1, false};
  const Lead lead = leadOf(b0);
  if (lead.continuations == 0 || text.size() <= lead.continuations)
    return invalid;
  char32_t codePoint = lead.bits;
  for (std::size_t i = 1; i <= lead.continuations; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const unsigned min = i == 1 ? lead.low : 0x80u;
    const unsigned max = i == 1 ? lead.high : 0xBFu;
    if (b < min || b > max)
      return invalid;
    codePoint = codePoint << 6 | (b & 0x3F);
  }
  return {codePoint, lead.continuations + 1, true};
}

Encoded encode(char32_t codePoint) {
  Encoded encoded{};
  char* out = encoded.bytes;
  if (codePoint < 0x80) {
    out[0] = static_cast<char>(codePoint);
    encoded.size = 1;
  } else if (codePoint < 0x800) {
    out[0] = static_cast<char>(0xC0 | codePoint >> 6);
    out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
    encoded.size = 2;
  } else if (codePoint < 0x10000) {
    out[0] = static_cast<char>(0xE0 | codePoint >> 12);
    out[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
    encoded.size = 3;
  } else {
    out[0] = static_cast<char>(0xF0 | codePoint >> 18);
    out[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    encoded.size = 4;
  }
  return encoded;
}

void append(std::string& out, char32_t codePoint) {
  out.append(encode(codePoint).view());
}

std::size_t countCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += decode(text.substr(i)).size)
    ++count;
  return count;
}

namespace {

bool startsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

}  // namespace

std::size_t countCharacterStarts(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text)
    count += startsCharacter(byte) ? 1 : 0;
  return count;
}

std::string_view firstCharacterStarts(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if (startsCharacter(text[end]) && seen++ == count)
      break;
  }
  return text.substr(0, end);
}

}  // namespace platform::text::utf8
