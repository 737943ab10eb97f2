// The one reader of JSON text: it takes the text in pieces cut anywhere, knows the grammar
// (RFC 8259), the nesting limit and the words of every fault, and hands what it reads to a
// sink, one call per token or structural event. What is made of the text (a tree, the compact
// re-encoding) is the sink's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/json/number.h"
#include "platform/json/value.h"

namespace platform::json {

// Whether a string is a member's key or a value.
enum class Role : std::uint8_t { value, key };

// What a sink receives. A string comes either whole, as one verbatim run, or in parts: runs
// and single characters between beginString() and endString(). A run is text that needs
// nothing done to it: valid UTF-8 without quote, backslash or control character, and, for a
// sink that asks for it, without '<', '>', '&', U+2028 and U+2029, which then come as
// characters. Characters are the resolved escapes, U+FFFD for each invalid byte, and those.
// A run lives only for the call it is passed to, unless the reader was told the text outlives
// it. Once the reader finds a fault it calls the sink no more.
class ReadSink {
 public:
  enum class Runs : std::uint8_t { anyText, htmlSafe };

  explicit ReadSink(Runs runs) : runs_(runs) {}
  virtual ~ReadSink() = default;
  ReadSink(const ReadSink&) = delete;
  ReadSink& operator=(const ReadSink&) = delete;

  Runs runs() const { return runs_; }

  virtual void openObject() = 0;
  virtual void openArray() = 0;
  // The innermost object ends: returns how many members it keeps, the last of equal keys
  // winning.
  virtual std::uint64_t closeObject() = 0;
  virtual void closeArray() = 0;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  // `text` is the number as it stands; `number` holds its value and what its text looks like.
  virtual void number(std::string_view text, const NumberRead& number) = 0;
  virtual void string(std::string_view run, Role role) = 0;
  virtual void beginString(Role role) = 0;
  virtual void stringRun(std::string_view run) = 0;
  virtual void stringCharacter(char32_t codePoint) = 0;
  virtual void endString() = 0;

 private:
  const Runs runs_;
};

// Reads one JSON value, optionally surrounded by white space, into a sink. Pieces may be cut
// anywhere (inside a string, an escape, a number or a UTF-8 sequence too); the few bytes a
// decision needs to see at once are carried over to the next piece when a piece ends among
// them. Whatever the cuts, the sink gets the same text and the reader the same verdict.
class Reader {
 public:
  explicit Reader(ReadSink& sink, const ReadOptions& options = {});

  // Reads the next piece. Returns false once the text is known to be broken; further pieces
  // are then ignored, and finish() reports the fault.
  bool feed(std::string_view piece);

  // The text has ended: fails with the description of the fault, if any.
  Expected<Ok, std::string> finish();

  // The whole text as one last piece, read where it lies: the runs the sink gets point into
  // `text`, which the caller keeps while it needs them.
  Expected<Ok, std::string> readWhole(std::string_view text);

 private:
  enum class State : std::uint8_t {
    value,         // a value starts here
    valueOrClose,  // after '['
    keyOrClose,    // after '{'
    key,           // after ',' in an object
    colon,         // after a key
    afterValue,    // ',' or the container's close
    string,        // inside a string, key or value
    done,          // after the top-level value
  };
  struct Frame {
    bool object;
    std::uint64_t count;  // members or elements so far
  };

  // The reading functions take the cursor and return where the reading goes on, or nullptr
  // once it stops: suspended until more text comes (at resume_), failed, or done.
  std::string_view stitch(std::string_view piece);
  const char* run(const char* p, const char* end, bool final);
  template <ReadSink::Runs runs>
  void walk(const char* p);
  template <ReadSink::Runs runs>
  const char* value(const char* p);
  template <ReadSink::Runs runs>
  const char* member(const char* p);
  template <ReadSink::Runs runs>
  const char* afterValue(const char* p);
  template <ReadSink::Runs runs>
  const char* string(const char* p, Role role);
  template <ReadSink::Runs runs>
  const char* stringContent(const char* run, const char* p);
  const char* open(const char* p);
  const char* valueDone(const char* p);
  const char* close(const char* p);
  const char* literal(const char* p, std::string_view word);
  const char* number(const char* p);
  const char* closeString(const char* run, const char* p);
  const char* afterString(const char* p, Role role);
  void flushRun(const char* run, const char* p);
  void character(char32_t codePoint);
  const char* escape(const char* p);
  const char* unicodeEscape(const char* p);
  bool readHex4(const char* at, char32_t& unit);
  char32_t followingEscape(const char* p) const;

  const char* suspend(const char* resume) {
    resume_ = resume;
    return nullptr;
  }
  const char* fail(std::string message);
  const char* failAt(const char* at, const char* context);
  const char* failAtToken(const char* at, const char* context, const char* token);

  ReadSink& sink_;
  const ReadSink::Runs runs_;
  const std::size_t maxDepth_;
  const char* end_ = nullptr;
  const char* resume_ = nullptr;
  bool final_ = false;
  State state_ = State::value;
  Role role_ = Role::value;        // of the string being read
  bool inParts_ = false;           // the string being read has gone to the sink in parts
  std::uint64_t stringBytes_ = 0;  // its bytes so far once unescaped
  std::vector<Frame> frames_;
  std::string carry_;        // text a piece ended inside of, read again with the next
  std::size_t retryAt_ = 0;  // the carried text's size at which it is read again
  bool failed_ = false;
  std::string error_;
};

}  // namespace platform::json
