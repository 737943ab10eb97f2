// The bounded hand-over of byte blocks: one mutex guards the two lists, and each side waits on
// its own condition.
#include "platform/memory/block_queue.h"

#include <algorithm>
#include <cstring>

#include "platform/memory/huge_pages.h"
#include "platform/memory/round_up.h"

namespace platform::memory {

// Blocks circulate from the free list to the producer, through the ready ring to the consumer, and
// back on the consumer's following next(). Bytes are copied outside the mutex, since a block
// belongs to one side at a time; only the list changes are locked.
BlockQueue::BlockQueue(std::size_t blockSize, std::size_t blockCount)
    : blockSize_(blockSize), blockCount_(blockCount) {}

BlockQueue::~BlockQueue() {
  if (mapping_ != nullptr)
    huge_pages::unmap(mapping_, mappingSize_);
}

void BlockQueue::map() {
  std::lock_guard lock(mutex_);
  ready_.resize(blockCount_);
  free_.reserve(blockCount_);
  mappingSize_ = roundUp(blockSize_ * blockCount_, huge_pages::kSize);
  mapping_ = huge_pages::map(mappingSize_);
  // Pushed in reverse, so that pop_back() hands out the lowest block first.
  for (std::size_t i = blockCount_; i > 0; --i)
    free_.push_back(mapping_ + (i - 1) * blockSize_);
}

void BlockQueue::write(std::string_view bytes) {
  if (mapping_ == nullptr && !bytes.empty())
    map();
  while (!bytes.empty()) {
    if (current_ == nullptr) {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return !free_.empty(); });
      current_ = free_.back();
      free_.pop_back();
      currentSize_ = 0;
    }
    const std::size_t piece = std::min(bytes.size(), blockSize_ - currentSize_);
    std::memcpy(current_ + currentSize_, bytes.data(), piece);
    currentSize_ += piece;
    bytes.remove_prefix(piece);
    if (currentSize_ == blockSize_)
      handOver();
  }
}

void BlockQueue::handOver() {
  {
    std::lock_guard lock(mutex_);
    // The ring cannot overrun, as it has a slot for every block. With 4 slots, first 3 and count
    // 2, the block goes to slot (3 + 2) % 4 = 1.
    ready_[(readyFirst_ + readyCount_++) % blockCount_] = {current_, currentSize_};
  }
  filled_.notify_one();
  current_ = nullptr;
}

void BlockQueue::close() {
  if (current_ != nullptr && currentSize_ > 0)
    handOver();
  {
    std::lock_guard lock(mutex_);
    if (current_ != nullptr)
      free_.push_back(current_);
    current_ = nullptr;
    closed_ = true;
  }
  filled_.notify_one();
}

std::optional<std::string_view> BlockQueue::next() {
  std::unique_lock lock(mutex_);
  // This ends the life of the view returned by the previous call: the producer may refill that
  // block at once.
  if (taken_ != nullptr) {
    free_.push_back(taken_);
    taken_ = nullptr;
    freed_.notify_one();
  }
  filled_.wait(lock, [this] { return readyCount_ > 0 || closed_; });
  // Blocks still queued at close are delivered before the end is reported.
  if (readyCount_ == 0)
    return std::nullopt;
  const Filled block = ready_[readyFirst_];
  readyFirst_ = (readyFirst_ + 1) % blockCount_;
  --readyCount_;
  taken_ = block.data;
  return std::string_view(block.data, block.size);
}

}  // namespace platform::memory
