// Block management of the arena: small blocks from the heap, big ones mapped with huge pages.
#include "platform/arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace norvane {
namespace {

constexpr std::size_t kAlignment = 8;
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapThreshold = kHugePage;    // blocks this big are mapped
constexpr std::size_t kLargestGrowth = 256u << 20;  // doubling stops here

std::size_t roundUp(std::size_t value, std::size_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// Maps `size` bytes (a multiple of 2 MiB) on a 2 MiB boundary: over-map by one huge page and
// unmap the unaligned head and tail, so the kernel can back the range with huge pages.
char* mapAligned(std::size_t size) {
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = roundUp(start, kHugePage);
  const std::size_t head = aligned - start;
  if (head > 0)
    munmap(raw, head);
  const std::size_t tail = kHugePage - head;
  if (tail > 0)
    munmap(reinterpret_cast<char*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only; may be refused
#endif
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

Arena::~Arena() {
  for (const Block& block : blocks_) {
    if (block.mapped)
      munmap(block.data, block.size);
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
  std::size_t size = std::max({minimum, kFirstBlock, std::min(reserved_, kLargestGrowth)});
  Block block{nullptr, size, size >= kMapThreshold};
  if (block.mapped) {
    block.size = roundUp(size, kHugePage);
    block.data = mapAligned(block.size);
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

}  // namespace norvane
