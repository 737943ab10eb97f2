// Large buffers straight from the kernel, on 2 MiB boundaries and marked for transparent huge
// pages: first touch of fresh memory costs several times more with 4 KiB pages.
#pragma once

#include <cstddef>

namespace platform::memory::huge_pages {

inline constexpr std::size_t kSize = std::size_t{2} << 20;

// A fresh zero-filled mapping of `size` bytes (a multiple of kSize) on a kSize boundary;
// throws std::bad_alloc when the kernel refuses it.
char* map(std::size_t size);

// Grows a mapping from map() to `newSize` bytes (a multiple of kSize), moving its pages
// rather than copying them; returns its new address. Throws std::bad_alloc when the kernel
// refuses, leaving the old mapping as it was.
char* grow(char* data, std::size_t oldSize, std::size_t newSize);

void unmap(char* data, std::size_t size);

}  // namespace platform::memory::huge_pages
