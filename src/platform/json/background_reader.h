// Reading a JSON answer on a second thread while it is still arriving, so that receiving and
// reading share the time of the transfer instead of following one another.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/expected.h"
#include "platform/json/stream_reader.h"
#include "platform/json/value.h"
#include "platform/memory/block_queue.h"

namespace platform::json {

// Why a text gave no answer object.
struct ReadFailure {
  enum class Kind {
    broken,       // the text is no JSON object (or null): `description` says what is wrong
    outOfMemory,  // memory ran out on either thread, or the reading thread could not start
  };
  Kind kind;
  std::string description;  // broken only: the reader's description of the fault
};

// Takes the text from one thread and reads it with a StreamReader on a thread of its own. A
// small text (up to one block) is read on the calling thread at finish(), with no thread
// started. Pieces are copied into a bounded set of blocks and given back once read.
//
// The reading thread is started by the first feed() that outgrows one block, owns the
// StreamReader from then on, and is joined by finish() or the destructor, which is all an
// abandoned reader needs: the thread takes the blocks that are left and ends. Nothing escapes
// either thread as an exception: running out of memory, there or here, is kept as a value that
// feed() hints at and finish() returns.
class BackgroundReader {
 public:
  // `sizeHint`: the text's expected size, or 0 when unknown.
  explicit BackgroundReader(std::size_t sizeHint);
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;
  ~BackgroundReader();  // stops the reading thread, if any

  // The next piece of the text; waits while the reader is a whole set of blocks behind.
  // Returns false once memory has run out: the rest of the text need not come, and finish()
  // fails with outOfMemory.
  bool feed(std::string_view piece);

  // The text has ended: the answer object (see StreamReader::takeObject), or why there is none.
  // Running out of memory comes first, whatever the text.
  Expected<JsonObject, ReadFailure> finish();

 private:
  void start();
  void readBlocks();
  void stop();
  Expected<JsonObject, ReadFailure> takeObject();

  StreamReader reader_;
  std::string first_;  // the text until it outgrows one block
  memory::BlockQueue queue_;
  // Set by either thread; once the reading thread is joined, its last setting is seen.
  std::atomic<bool> outOfMemory_ = false;
  std::thread thread_;
};

}  // namespace platform::json
