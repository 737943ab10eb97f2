// Shared helpers of the fuzz targets: property checks that stop the run, and a UTF-8 validator
// written apart from the one under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::fuzz {

// Stops the run when a property does not hold; libFuzzer reports the abort and keeps the input.
inline void require(bool holds, std::string_view property) {
  if (holds)
    return;
  std::fprintf(stderr, "property violated: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

// True when `text` is well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequence.
inline bool isWellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const auto continuation = [&](std::size_t at) {
    return at < text.size() && (byte(at) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
      i += 1;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t lowestSecond = 0x80, highestSecond = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0)
        lowestSecond = 0xA0;  // overlong below U+0800
      if (lead == 0xED)
        highestSecond = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0)
        lowestSecond = 0x90;  // overlong below U+10000
      if (lead == 0xF4)
        highestSecond = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (i + 1 >= text.size() || byte(i + 1) < lowestSecond || byte(i + 1) > highestSecond)
      return false;
    for (std::size_t k = 2; k < length; ++k)
      if (!continuation(i + k))
        return false;
    i += length;
  }
  return true;
}

// Splits fuzz input into NUL-separated texts: an argument vector, a list of names.
inline std::vector<std::string> splitAtNul(std::span<const std::uint8_t> data) {
  std::vector<std::string> pieces(1);
  for (const std::uint8_t b : data) {
    if (b == 0)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(b));
  }
  return pieces;
}

}  // namespace norvane::fuzz
