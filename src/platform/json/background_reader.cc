// The reading thread: takes blocks as they fill and reads them; after a fault it keeps taking
// them, so that the sending side never waits on a reader that stopped.
#include "platform/json/background_reader.h"

namespace platform::json {
namespace {

// Eight blocks of 512 KiB in flight: large enough that the hand-over costs nothing next to the
// reading, small enough that the reader starts soon and little waits at the end.
constexpr std::size_t kBlockSize = std::size_t{512} << 10;
constexpr std::size_t kBlocks = 8;

}  // namespace

BackgroundReader::BackgroundReader(std::size_t sizeHint) : queue_(kBlockSize, kBlocks) {
  reader_.reserve(sizeHint);
}

BackgroundReader::~BackgroundReader() {
  stop();
}

void BackgroundReader::feed(std::string_view piece) {
  if (!thread_.joinable()) {
    if (first_.size() + piece.size() <= kBlockSize) {
      first_.append(piece);
      return;
    }
    start();
  }
  queue_.write(piece);
}

void BackgroundReader::start() {
  queue_.write(first_);
  first_.clear();
  first_.shrink_to_fit();
  thread_ = std::thread([this] { readBlocks(); });
}

void BackgroundReader::readBlocks() {
  bool reading = true;
  while (const auto block = queue_.next()) {
    if (!reading)
      continue;
    try {
      reading = reader_.feed(*block);
    } catch (...) {
      fault_ = std::current_exception();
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

Expected<JsonObject, std::string> BackgroundReader::finish() {
  if (thread_.joinable())
    stop();
  else
    reader_.feed(first_);
  if (fault_)
    std::rethrow_exception(fault_);
  if (auto done = reader_.finish(); !done)
    return unexpected(std::move(done).error());
  return reader_.takeObject();
}

}  // namespace platform::json
