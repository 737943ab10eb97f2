/*
 * Checks that bytes written on one thread reach a reader on another in order and in full blocks,
 * with only the last block short. The writer has to close the queue at the end, since that is what
 * makes next() return nothing and ends the reading loop.
 */
#include "platform/memory/block_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace platform::memory {
namespace {

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i * 7 % 26);
  return text;
}

TEST(BlockQueueTest, HandsOverEveryByteInOrderInFullBlocks) {
  const std::string text = pattern(1'000'003);
  BlockQueue queue(4096, 3);
  std::thread producer([&] {
    // Writes of 1000 bytes do not line up with blocks: the first block takes four writes and 96
    // bytes of the fifth.
    for (std::size_t at = 0; at < text.size(); at += 1000)
      queue.write(std::string_view(text).substr(at, 1000));
    queue.close();
  });
  std::string received;
  std::size_t blocks = 0;
  while (const auto block = queue.next()) {
    ++blocks;
    if (received.size() + block->size() < text.size()) {
      EXPECT_EQ(block->size(), 4096u);
    }
    received.append(*block);
  }
  producer.join();
  EXPECT_EQ(received, text);
  // Rounded up: 244 full blocks and a last one of 579 bytes make 245.
  EXPECT_EQ(blocks, (text.size() + 4095) / 4096);
}

TEST(BlockQueueTest, EndsAtOnceWhenClosedEmpty) {
  BlockQueue queue(4096, 2);
  queue.close();
  EXPECT_FALSE(queue.next());
}

}  // namespace
}  // namespace platform::memory
