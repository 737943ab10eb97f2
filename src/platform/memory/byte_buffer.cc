// Heap storage for answer bodies: small ones from malloc, large ones in huge-page mappings.
#include "platform/memory/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/memory/huge_pages.h"
#include "platform/memory/round_up.h"

namespace platform::memory {
namespace {

// Buffers from this size on are mapped: a large answer's first touch is several times cheaper
// with huge pages, and growth moves pages instead of copying bytes.
constexpr std::size_t kMapThreshold = huge_pages::kSize;

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    ByteBuffer old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  if (mapped_)
    huge_pages::unmap(data_, capacity_);
  else
    std::free(data_);
}

void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_)
    return;
  if (capacity < kMapThreshold) {
    char* grown = static_cast<char*>(std::realloc(data_, capacity));
    if (grown == nullptr)
      throw std::bad_alloc();
    data_ = grown;
    capacity_ = capacity;
    return;
  }
  const std::size_t mappedSize = roundUp(capacity, huge_pages::kSize);
  if (mapped_) {
    data_ = huge_pages::grow(data_, capacity_, mappedSize);
  } else {
    char* mapped = huge_pages::map(mappedSize);
    if (size_ > 0)
      std::memcpy(mapped, data_, size_);
    std::free(data_);
    data_ = mapped;
    mapped_ = true;
  }
  capacity_ = mappedSize;
}

// The reader appends every token here, so the common case is inline in the header.
void ByteBuffer::appendGrowing(std::string_view bytes) {
  reserve(std::max(size_ + bytes.size(), capacity_ * 2 + 4096));
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace platform::memory
