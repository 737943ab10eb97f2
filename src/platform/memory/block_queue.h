// Handing bytes from one thread to another in large blocks, with a bounded number of blocks in
// flight, so that a consumer that falls behind holds back the producer instead of memory
// growing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::memory {

// One producer thread writes, one consumer thread reads. The blocks live in one huge-page
// mapping, made on first use and reused from block to block; after it, nothing allocates, so
// only the first write can run out of memory, and next() and close() never do.
class BlockQueue {
 public:
  BlockQueue(std::size_t blockSize, std::size_t blockCount);
  BlockQueue(const BlockQueue&) = delete;
  BlockQueue& operator=(const BlockQueue&) = delete;
  ~BlockQueue();

  // Producer: copies `bytes` in, handing each block over once full; waits while every block
  // is filled and not yet given back. Throws std::bad_alloc when the mapping cannot be made.
  void write(std::string_view bytes);
  // Producer: hands over the last, partly filled block and marks the end; writes no more.
  void close();

  // Consumer: gives back the block it took last, then waits for the next one; nothing once the
  // producer has closed and every block has been taken.
  std::optional<std::string_view> next();

 private:
  struct Filled {
    char* data;
    std::size_t size;
  };

  void map();
  void handOver();

  const std::size_t blockSize_;
  const std::size_t blockCount_;
  char* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  // The producer's block being filled, and the consumer's block being read: each touched by
  // its own thread only.
  char* current_ = nullptr;
  std::size_t currentSize_ = 0;
  char* taken_ = nullptr;

  std::mutex mutex_;
  std::condition_variable filled_;  // a block was handed over, or the end came
  std::condition_variable freed_;   // a block was given back
  // Guarded by mutex_, both sized for every block when the mapping is made: the blocks handed
  // over and not yet taken, in order (a ring from readyFirst_), and those free to be filled.
  std::vector<Filled> ready_;
  std::size_t readyFirst_ = 0;
  std::size_t readyCount_ = 0;
  std::vector<char*> free_;
  bool closed_ = false;  // guarded by mutex_
};

}  // namespace platform::memory
