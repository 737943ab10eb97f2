// Copying and comparing the short byte runs a JSON text is made of (keys, numbers, the plain
// runs of strings) without a library call each: for a few bytes the call costs more than the
// bytes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform::memory {

// The library's copy, kept out of line: inlined where the caller's buffer is small, it makes
// the compiler warn about the branch that never runs there.
[[gnu::noinline]] inline void copyLongBytes(char* to, const char* from, std::size_t size) {
  std::memcpy(to, from, size);
}

// Copies `size` bytes from `from` to `to`, which must not overlap.
inline void copyBytes(char* to, const char* from, std::size_t size) {
  // Two fixed-size moves that overlap in the middle cover every size between their width and
  // twice it; the compiler makes each one a single load and store.
  if (size >= 16) {
    if (size > 32) {
      copyLongBytes(to, from, size);
      return;
    }
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

// Whether the `size` bytes at `a` and at `b` are the same.
inline bool sameBytes(const char* a, const char* b, std::size_t size) {
  const auto same = [a, b](std::size_t at, auto word) {
    decltype(word) x = 0, y = 0;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (size >= 8) {
    if (size > 16)
      return std::memcmp(a, b, size) == 0;
    return same(0, std::uint64_t{}) && same(size - 8, std::uint64_t{});
  }
  if (size >= 4)
    return same(0, std::uint32_t{}) && same(size - 4, std::uint32_t{});
  return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
}

}  // namespace platform::memory
