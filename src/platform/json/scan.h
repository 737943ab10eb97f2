// Finding the next byte of interest in JSON string text, 16 bytes at a time where SSE2 exists.
#pragma once

#include <array>
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform::json::scan {

// A byte table: true for the bytes a scan stops at.
using StopTable = std::array<bool, 256>;

// Bytes that end a plain run inside a string being read: the quote, the backslash, control
// characters and every byte of a non-ASCII sequence (which must be checked as UTF-8).
constexpr StopTable readStops() {
  StopTable table{};
  for (int b = 0; b < 256; ++b)
    table[static_cast<std::size_t>(b)] = b < 0x20 || b >= 0x80 || b == '"' || b == '\\';
  return table;
}

// The same for writing, which also escapes the three characters that matter to HTML.
constexpr StopTable writeStops() {
  StopTable table = readStops();
  table['<'] = table['>'] = table['&'] = true;
  return table;
}

inline constexpr StopTable kReadStops = readStops();
inline constexpr StopTable kWriteStops = writeStops();

enum class Html { plain, escaped };

// The first byte in [p, end) that the table stops at, or end.
template <Html html>
inline const char* skipPlain(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare with 0x20 catches control characters and every byte from 0x80 at once.
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(chunk, backslash), _mm_cmplt_epi8(chunk, blank));
    if constexpr (html == Html::escaped) {
      // '"' and '&' differ in one bit only, and so do '<' and '>': setting it matches both at
      // once, and no other byte.
      const __m128i quoteOrAmpersand = _mm_or_si128(chunk, _mm_set1_epi8(0x04));
      const __m128i angle = _mm_or_si128(chunk, _mm_set1_epi8(0x02));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(quoteOrAmpersand, _mm_set1_epi8('&')));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(angle, _mm_set1_epi8('>')));
    } else {
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')));
    }
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0)
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  const StopTable& stops = html == Html::escaped ? kWriteStops : kReadStops;
  while (p < end && !stops[static_cast<unsigned char>(*p)])
    ++p;
  return p;
}

}  // namespace platform::json::scan
