/*
 * Checks that a byte buffer keeps its contents, in order, while it grows from small to many
 * megabytes, and that a reservation or a move leaves them at the same address. Pieces are appended
 * both to the buffer and to a plain string, and the two must agree at the end.
 */
#include "platform/memory/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::memory {
namespace {

std::string pattern(std::size_t size, std::size_t seed) {
  std::string text(size, '\0');
  // The pattern repeats every 251 bytes, which divides neither a page nor a mebibyte, and the seed
  // shifts it for each piece, so misplaced bytes show up.
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>((i * 131 + seed * 7) % 251);
  return text;
}

// Growth from the heap into a mapping and on within mappings keeps every byte in order.
TEST(ByteBufferTest, KeepsEveryAppendedByteWhileGrowing) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  struct Case {
    const char* name;
    std::size_t reserve;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {"small heap buffer", 0, {1, 0, 4095, 4096, 7}},
      {"heap then mapped", 0, {MiB, MiB, MiB, 3 * MiB + 5}},
      {"mapped then grown", 3 * MiB, {2 * MiB, 2 * MiB, 9 * MiB + 1}},
      {"one exact reservation", 5 * MiB + 3, {MiB, 4 * MiB, 3}},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer;
    buffer.reserve(c.reserve);
    // Taken straight after the reservation. In the last case the pieces add up to exactly 5 MiB +
    // 3, so the address must hold throughout; in the one before it, only the first piece fits.
    const char* reserved = buffer.data();
    std::string expected;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const std::string piece = pattern(c.pieces[i], i);
      buffer.append(piece);
      expected += piece;
      // What fits in the reservation is written where the reservation put it.
      if (expected.size() <= c.reserve) {
        EXPECT_EQ(buffer.data(), reserved) << c.name << ", piece " << i;
      }
    }
    ASSERT_EQ(buffer.size(), expected.size()) << c.name;
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
    EXPECT_TRUE(buffer.view() == expected) << c.name;
  }
}

TEST(ByteBufferTest, ContentsStayInPlaceWhenTheBufferMoves) {
  for (const std::size_t size : {std::size_t{10}, std::size_t{6} << 20}) {
    ByteBuffer first;
    first.append(pattern(size, 3));
    const char* where = first.data();
    ByteBuffer second(std::move(first));
    EXPECT_EQ(second.data(), where);
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state
    ByteBuffer third;
    // Gives the target contents of its own, so the move assignment has something to replace.
    third.append("replaced");
    third = std::move(second);
    EXPECT_EQ(third.data(), where);
    EXPECT_TRUE(third.view() == pattern(size, 3));
  }
}

}  // namespace
}  // namespace platform::memory
