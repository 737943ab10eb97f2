// UTF-8 decoding and encoding with the "one U+FFFD per invalid byte" rule used throughout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t codePoint;  // kReplacement when the bytes are not valid UTF-8
  std::size_t size;    // bytes consumed: 1 to 4; exactly 1 for an invalid byte
  bool valid;          // false when the first byte starts no valid sequence
};

// Decodes the code point at the start of `text` (which must not be empty). Overlong forms,
// surrogates (U+D800..U+DFFF), values above U+10FFFF and truncated sequences are invalid,
// and then only the first byte is consumed.
Decoded decode(std::string_view text);

// The UTF-8 form of a code point (which must be a valid scalar value), held without allocating.
struct Encoded {
  char bytes[4];
  std::size_t size;  // 1 to 4
  std::string_view view() const { return {bytes, size}; }
};
Encoded encode(char32_t codePoint);

// Appends the UTF-8 form of a code point (which must be a valid scalar value).
void append(std::string& out, char32_t codePoint);

// Number of code points, an invalid byte counting as one.
std::size_t countCodePoints(std::string_view text);

// Number of bytes that start a character: every byte but a continuation byte (10xxxxxx). The
// same as countCodePoints for valid text; stray continuation bytes count as nothing.
std::size_t countCharacterStarts(std::string_view text);

// The longest start of `text` that holds at most `count` character starts, with each
// character's continuation bytes; cut by the rule countCharacterStarts counts by.
std::string_view firstCharacterStarts(std::string_view text, std::size_t count);

}  // namespace platform::text::utf8
