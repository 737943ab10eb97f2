// The reading thread: takes blocks as they fill and reads them; after a fault it keeps taking
// them, so that the sending side never waits on a reader that stopped.
#include "platform/json/background_reader.h"

#include <new>
#include <system_error>

namespace platform::json {
namespace {

// Eight blocks of 512 KiB in flight: large enough that the hand-over costs nothing next to the
// reading, small enough that the reader starts soon and little waits at the end.
constexpr std::size_t kBlockSize = std::size_t{512} << 10;
constexpr std::size_t kBlocks = 8;

ReadFailure outOfMemory() {
  return {ReadFailure::Kind::outOfMemory, {}};
}

}  // namespace

BackgroundReader::BackgroundReader(std::size_t sizeHint) : queue_(kBlockSize, kBlocks) {
  try {
    encoder_.reserve(sizeHint);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
  }
}

BackgroundReader::~BackgroundReader() {
  stop();
}

bool BackgroundReader::feed(std::string_view piece) {
  if (outOfMemory_.load(std::memory_order_relaxed))
    return false;
  try {
    if (!thread_.joinable()) {
      if (first_.size() + piece.size() <= kBlockSize) {
        first_.append(piece);
        return true;
      }
      start();
      if (!thread_.joinable())
        return false;
    }
    queue_.write(piece);
  } catch (const std::bad_alloc&) {
    outOfMemory_ = true;
    return false;
  }
  return true;
}

// A thread that cannot start (std::system_error: no room for its stack, or no more threads
// allowed) counts as memory running out. The blocks already written then stay unread.
void BackgroundReader::start() {
  queue_.write(first_);
  first_.clear();
  first_.shrink_to_fit();
  try {
    thread_ = std::thread([this] { readBlocks(); });
  } catch (const std::system_error&) {
    outOfMemory_ = true;
  }
}

void BackgroundReader::readBlocks() {
  bool reading = true;
  while (const auto block = queue_.next()) {
    if (!reading)
      continue;
    try {
      reading = reader_.feed(*block);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
      reading = false;
    }
  }
}

void BackgroundReader::stop() {
  if (!thread_.joinable())
    return;
  queue_.close();
  thread_.join();
}

Expected<JsonObject, ReadFailure> BackgroundReader::finish() {
  stop();
  if (outOfMemory_)
    return unexpected(outOfMemory());
  try {
    if (!first_.empty())
      reader_.feed(first_);
    return takeObject();
  } catch (const std::bad_alloc&) {
    return unexpected(outOfMemory());
  }
}

Expected<JsonObject, ReadFailure> BackgroundReader::takeObject() {
  if (auto done = reader_.finish(); !done)
    return unexpected(ReadFailure{ReadFailure::Kind::broken, std::move(done).error()});
  auto object = encoder_.takeObject();
  if (!object)
    return unexpected(ReadFailure{ReadFailure::Kind::broken, std::move(object).error()});
  return std::move(*object);
}

}  // namespace platform::json
