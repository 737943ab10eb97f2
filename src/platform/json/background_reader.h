// Reading a JSON answer on a second thread while it is still arriving, so that receiving and
// reading share the time of the transfer instead of following one another.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/expected.h"
#include "platform/json/stream_reader.h"
#include "platform/json/value.h"
#include "platform/memory/block_queue.h"

namespace platform::json {

// Takes the text from one thread and reads it with a StreamReader on a thread of its own. A
// small text (up to one block) is read on the calling thread at finish(), with no thread
// started. Pieces are copied into a bounded set of blocks and given back once read.
class BackgroundReader {
 public:
  // `sizeHint`: the text's expected size, or 0 when unknown.
  explicit BackgroundReader(std::size_t sizeHint);
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;
  ~BackgroundReader();  // stops the reading thread, if any

  // The next piece of the text; waits while the reader is a whole set of blocks behind.
  void feed(std::string_view piece);

  // The text has ended: the answer object, or the reader's description of the fault (see
  // StreamReader::takeObject). Rethrows what the reading thread threw (std::bad_alloc).
  Expected<JsonObject, std::string> finish();

 private:
  void start();
  void readBlocks();
  void stop();

  StreamReader reader_;
  std::string first_;  // the text until it outgrows one block
  memory::BlockQueue queue_;
  std::exception_ptr fault_;  // set by the reading thread, read after it has been joined
  std::thread thread_;
};

}  // namespace platform::json
