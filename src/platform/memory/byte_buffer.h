// A growable byte buffer whose contents do not move when the buffer object is moved, so views
// into a finished buffer (the JSON tree's strings) stay valid for as long as the buffer lives.
// Large buffers live in huge-page mappings that grow without copying.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/memory/short_bytes.h"

namespace platform::memory {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer();

  // Makes room for at least `capacity` bytes in all (a hint, e.g. from Content-Length); pages
  // are touched only when written, so an over-estimate costs address space, not memory.
  // Throws std::bad_alloc when memory runs out, as append() does.
  void reserve(std::size_t capacity);
  void append(std::string_view bytes) {
    if (bytes.empty())
      return;
    if (data_ == nullptr || bytes.size() > capacity_ - size_) {
      appendGrowing(bytes);
      return;
    }
    copyBytes(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  // Adds `size` bytes at the end, for the caller to write; returns where they start.
  char* extend(std::size_t size) {
    if (data_ == nullptr || size > capacity_ - size_)
      reserve(std::max(size_ + size, capacity_ * 2 + 4096));
    char* added = data_ + size_;
    size_ += size;
    return added;
  }
  void push_back(char byte) {
    if (size_ == capacity_)
      reserve(capacity_ * 2 + 4096);
    data_[size_++] = byte;
  }
  // Drops the bytes from `size` on; `size` must not exceed size().
  void truncate(std::size_t size) { size_ = size; }

  const char* data() const { return data_; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }

 private:
  void appendGrowing(std::string_view bytes);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool mapped_ = false;  // data_ comes from huge_pages::map, else from malloc
};

}  // namespace platform::memory
