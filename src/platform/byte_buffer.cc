// Heap storage for answer bodies.
#include "platform/byte_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace norvane {

// Keeps the bytes in one heap block that grows through realloc and that the destructor frees; a
// move hands the block over and leaves the source empty with zero capacity.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  std::free(data_);
}

void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_)
    return;
  char* grown = static_cast<char*>(std::realloc(data_, capacity));
  if (grown == nullptr)
    throw std::bad_alloc();
  // Stored only after the null check: a failed realloc leaves the old block valid and still owned
  // here.
  data_ = grown;
  capacity_ = capacity;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty())
    return;
  if (size_ + bytes.size() > capacity_) {
    // Growing past double keeps repeated appends cheap: 10 bytes into an empty buffer reserve
    // 4096, one more byte at 4096 reserves 12288.
    reserve(std::max(size_ + bytes.size(), capacity_ * 2 + 4096));
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace norvane
