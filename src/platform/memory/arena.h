// A bump allocator over large blocks, freed all at once: storage for trees of small records.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::memory {

// Hands out 8-byte aligned storage from blocks that grow geometrically. Big blocks are mapped
// straight from the kernel on 2 MiB boundaries and marked for transparent huge pages, because
// first touch of fresh memory dominates the cost of building a large tree.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Storage for `bytes` bytes, 8-byte aligned; throws std::bad_alloc when memory runs out.
  void* allocate(std::size_t bytes);

  // Makes the next block at least `bytes` large, so a caller that knows roughly how much it
  // will need (a reader, from the size of its text) gets one block. Pages are touched only
  // when used, so an over-estimate costs address space, not memory.
  void reserve(std::size_t bytes);

  // Bytes handed out so far (without the unused tails of blocks).
  std::size_t bytesAllocated() const { return allocated_; }

 private:
  struct Block {
    char* data;
    std::size_t size;
    bool mapped;
  };

  void addBlock(std::size_t minimum);

  std::vector<Block> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t allocated_ = 0;
  std::size_t reserved_ = 0;  // sum of block sizes
};

}  // namespace platform::memory
