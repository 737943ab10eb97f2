// Reading a JSON answer on a second thread while it is still arriving, so that receiving and
// reading share the time of the transfer instead of following one another. No other code of
// ours starts a thread (libcurl's name lookups may run on threads of its own), and everything
// about this one is said here.
//
// Threads. The caller's thread receives the text and hands it to feed() piece by piece (in a
// run: the thread that runs the operation, inside libcurl's write callback), then calls
// finish() and goes on with what it returns. The reading thread is started by the first
// feed() that takes the text past one block, is owned by the BackgroundReader and joined by
// finish() or the destructor, so it never outlives the reader, which lives for one answer. It
// runs the JSON reader and its compact encoder and nothing else: it writes to no stream and
// calls back into nothing. A text of one block or less starts no thread; finish() reads it on
// the caller's thread.
//
// What crosses. To the reading thread: copies of the text in blocks of 512 KiB, filled in one
// huge-page mapping (memory/block_queue.h), at most eight in flight, then the end of the text.
// Back: each block once it is read, and whether memory ran out (an atomic flag). The reader and
// the compact text it builds belong to the reading thread from its start to the join, after
// which finish() takes them. Nothing else is shared, and no exception leaves either thread.
//
// Failure is a value that finish() returns:
// - memory runs out on the caller's thread (the room the size hint asks for, the first block,
//   the blocks' mapping) or the thread cannot start: feed() returns false from then on;
// - memory runs out on the reading thread: it stops reading but goes on taking blocks, so that
//   the caller never waits on it, and feed() soon returns false;
//   in either case the rest of the text need not come, and finish() fails with outOfMemory;
// - a broken text (or a value that is no object or null): the reading thread stops reading and
//   goes on taking blocks; feed() keeps accepting, so that the transfer runs to its end and a
//   failure of the transfer after the fault is still the one reported; finish() fails with
//   broken and the reader's description of the fault;
// - the transfer fails part way: the caller drops the reader without finish() (below).
//
// Abandonment. Destroying the reader before finish() closes the queue and joins the thread,
// which goes through the blocks already handed over (eight at most) and ends; nothing else
// needs doing, whether the transfer failed part way or a second answer replaces the first. A
// transfer stopped after a false feed() is no abandonment: the caller still calls finish(),
// which says why.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/expected.h"
#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"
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

// Reads one answer object from pieces of text cut anywhere, as JsonObject::read() reads the
// whole text, on a thread of its own (above).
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

  // The text has ended: the answer object (the null object for the literal null), or why there
  // is none. Running out of memory comes first, whatever the text.
  Expected<JsonObject, ReadFailure> finish();

 private:
  void start();
  void readBlocks();
  void stop();
  Expected<JsonObject, ReadFailure> takeObject();

  CompactEncoder encoder_;
  Reader<CompactEncoder> reader_{encoder_};
  std::string first_;  // the text until it outgrows one block
  memory::BlockQueue queue_;
  // Set by either thread; once the reading thread is joined, its last setting is seen.
  std::atomic<bool> outOfMemory_ = false;
  std::thread thread_;
};

}  // namespace platform::json
