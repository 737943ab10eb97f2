// Aligned anonymous mappings with huge-page advice, and growth by moving page tables.
#include "platform/memory/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "platform/memory/round_up.h"

namespace platform::memory::huge_pages {
namespace {

void adviseHuge(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(data, size, MADV_HUGEPAGE);  // advice only; the kernel may refuse it
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

// Over-maps by one huge page and unmaps the unaligned head and tail, so that the kernel can
// back the whole range with huge pages.
char* map(std::size_t size) {
  void* raw =
      mmap(nullptr, size + kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = roundUp(start, kSize);
  const std::size_t head = aligned - start;
  if (head > 0)
    munmap(raw, head);
  const std::size_t tail = kSize - head;
  if (tail > 0)
    munmap(reinterpret_cast<char*>(aligned + size), tail);
  char* data = reinterpret_cast<char*>(aligned);
  adviseHuge(data, size);
  return data;
}

// The target is mapped first only to find an aligned free range; mremap replaces it with the
// old pages, so filled huge pages move whole and nothing is copied.
char* grow(char* data, std::size_t oldSize, std::size_t newSize) {
  char* target = map(newSize);
  void* moved = mremap(data, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, target);
  if (moved == MAP_FAILED) {
    unmap(target, newSize);
    throw std::bad_alloc();
  }
  adviseHuge(target, newSize);
  return target;
}

void unmap(char* data, std::size_t size) {
  munmap(data, size);
}

}  // namespace platform::memory::huge_pages
