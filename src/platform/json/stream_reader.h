// Reading JSON text that arrives in pieces, re-encoding it compact as it goes, so that a large
// answer is held once, as the text that will be written, and never as a tree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/json/value.h"

namespace platform::json {

// Reads one JSON value from pieces of text cut anywhere (inside a string, an escape, a number
// or a UTF-8 sequence too) and builds its compact text as write() would give for the tree that
// read() makes of the whole text: members in byte order of their keys, the last duplicate
// kept, numbers and strings in the writer's forms. It accepts and refuses exactly the texts
// that read() does, with the same description of the fault.
class StreamReader {
 public:
  explicit StreamReader(const ReadOptions& options = {});
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // Makes room for a compact text of about `bytes` (a hint, e.g. from Content-Length).
  void reserve(std::size_t bytes);

  // Reads the next piece. Returns false once the text is known to be broken; further pieces
  // are then ignored, and finish() reports the fault.
  bool feed(std::string_view piece);

  // The text has ended: fails with the reader's description of the fault, if any.
  Expected<Ok, std::string> finish();

  // After a successful finish(): the compact text.
  std::string_view text() const;

  // After a successful finish(): the value as an answer object, which takes the text over;
  // fails for any value but an object or null, as JsonObject::read() does.
  Expected<JsonObject, std::string> takeObject();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::json
