// Block management of the arena: small blocks from the heap, big ones mapped with huge pages.
#include "platform/memory/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/memory/huge_pages.h"
#include "platform/memory/round_up.h"

namespace platform::memory {
namespace {

// Allocation only moves next_ towards end_; when too little is left, addBlock() switches both to a
// new block. Nothing is given back singly. blocks_ records how each block was obtained, so the
// destructor can release it the matching way.
constexpr std::size_t kAlignment = 8;
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kMapThreshold = huge_pages::kSize;  // blocks this big are mapped
constexpr std::size_t kLargestGrowth = 256u << 20;        // doubling stops here

}  // namespace

Arena::~Arena() {
  for (const Block& block : blocks_) {
    if (block.mapped)
      huge_pages::unmap(block.data, block.size);
    else
      std::free(block.data);
  }
}

void* Arena::allocate(std::size_t bytes) {
  bytes = roundUp(bytes, kAlignment);
  if (static_cast<std::size_t>(end_ - next_) < bytes)
    addBlock(bytes);
  void* result = next_;
  next_ += bytes;
  allocated_ += bytes;
  return result;
}

void Arena::reserve(std::size_t bytes) {
  if (static_cast<std::size_t>(end_ - next_) < bytes)
    addBlock(bytes);
}

void Arena::addBlock(std::size_t minimum) {
  // Growth matches the sum of all earlier blocks: with small requests the sizes run 4096, 4096,
  // 8192, 16384. A `minimum` above kLargestGrowth still gets its full size. The unused tail of the
  // previous block is abandoned.
  std::size_t size = std::max({minimum, kFirstBlock, std::min(reserved_, kLargestGrowth)});
  Block block{nullptr, size, size >= kMapThreshold};
  if (block.mapped) {
    block.size = roundUp(size, huge_pages::kSize);
    block.data = huge_pages::map(block.size);
  } else {
    block.data = static_cast<char*>(std::malloc(size));
    if (block.data == nullptr)
      throw std::bad_alloc();
  }
  blocks_.push_back(block);
  reserved_ += block.size;
  next_ = block.data;
  end_ = block.data + block.size;
}

}  // namespace platform::memory
