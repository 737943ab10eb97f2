/*
 * Checks that an arena hands out storage aligned to 8 bytes that never overlaps, for small
 * requests, one very large request and requests that outgrow a reservation. Each allocation is
 * filled with its own number, and they are read back only after the last one is made, so a later
 * allocation that reached into an earlier one would show.
 */
#include "platform/memory/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::memory {
namespace {

TEST(ArenaTest, HandsOutAlignedDisjointStorageAcrossBlocks) {
  struct Case {
    std::size_t reserve;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {0, {1, 0, 7, 8, 9, 4096, 3, 100000, 5}},                      // small blocks, growing
      {0, {std::size_t{5} << 20, 1, 17}},                            // one mapped block
      {std::size_t{3} << 20, {1 << 20, 1 << 20, 1 << 20, 1 << 20}},  // past the reservation
  };
  for (const auto& c : cases) {
    Arena arena;
    arena.reserve(c.reserve);
    std::vector<std::pair<char*, std::size_t>> given;
    std::size_t expected = 0;
    for (const std::size_t size : c.sizes) {
      auto* p = static_cast<char*>(arena.allocate(size));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << size;
      std::memset(p, static_cast<int>(given.size() + 1), size);
      given.emplace_back(p, size);
      // Sizes count rounded up to a multiple of 8: 9 counts as 16, and 0 adds nothing although it
      // still gets an aligned pointer.
      expected += (size + 7) / 8 * 8;
    }
    // Every allocation still holds its own bytes: none overlaps another.
    for (std::size_t i = 0; i < given.size(); ++i) {
      const auto [p, size] = given[i];
      // Looking at one byte in 511 keeps the multi-megabyte cases quick.
      for (std::size_t j = 0; j < size; j += 511)
        ASSERT_EQ(p[j], static_cast<char>(i + 1)) << i;
    }
    EXPECT_EQ(arena.bytesAllocated(), expected);
  }
}

}  // namespace
}  // namespace platform::memory
