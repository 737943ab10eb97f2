// The one reader of JSON text: it takes the text in pieces cut anywhere, knows the grammar
// (RFC 8259), the nesting limit and the words of every fault, and hands what it reads to a
// sink, one call per token or structural event. What is made of the text (a tree, the compact
// re-encoding) is the sink's business. The sink is a template parameter, so that its calls
// are made inline in the token loop; each sink's file instantiates the reader once.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/json/number.h"
#include "platform/json/scan.h"
#include "platform/json/value.h"
#include "platform/text/utf8.h"

namespace platform::json {

// Whether a string is a member's key or a value.
enum class Role : std::uint8_t { value, key };

// Which text a sink takes as runs (below): any, or none that holds '<', '>', '&', U+2028 or
// U+2029, which then come as characters.
enum class Runs : std::uint8_t { anyText, htmlSafe };

// What a sink receives. A string comes either whole, as one verbatim run, or in parts: runs
// and single characters between beginString() and endString(). A run is text that needs
// nothing done to it: valid UTF-8 without quote, backslash or control character (and as the
// sink's kRuns says). Characters are the resolved escapes, U+FFFD for each invalid byte, and
// what the runs may not hold. A run lives only for the call it is passed to, unless the text
// was read whole (Reader::readWhole). closeObject() returns how many members the object keeps,
// the last of equal keys winning. Once the reader finds a fault it calls the sink no more.
template <class S>
concept ReadSink = requires(S sink, std::string_view text, const NumberRead& number, Role role,
                            char32_t codePoint, bool flag) {
  { S::kRuns } -> std::convertible_to<Runs>;
  sink.openObject();
  sink.openArray();
  { sink.closeObject() } -> std::same_as<std::uint64_t>;
  sink.closeArray();
  sink.null();
  sink.boolean(flag);
  sink.number(text, number);  // the number as it stands, and what was read of it
  sink.string(text, role);
  sink.beginString(role);
  sink.stringRun(text);
  sink.stringCharacter(codePoint);
  sink.endString();
};

// What the reader keeps between pieces and everything that does not depend on the sink: the
// pieces' hand-over, the carried text, the stack of open containers and the faults' words.
class ReaderBase {
 public:
  ReaderBase(const ReaderBase&) = delete;
  ReaderBase& operator=(const ReaderBase&) = delete;

  // Reads the next piece. Returns false once the text is known to be broken; further pieces
  // are then ignored, and finish() reports the fault.
  bool feed(std::string_view piece);

  // The text has ended: fails with the description of the fault, if any.
  Expected<Ok, std::string> finish();

  // The whole text as one last piece, read where it lies: the runs the sink gets point into
  // `text`, which the caller keeps while it needs them.
  Expected<Ok, std::string> readWhole(std::string_view text);

 protected:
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

  // Bytes a string must show past a backslash before it is read: \uXXXX and, after a high
  // surrogate, the \uXXXX that may pair with it.
  static constexpr std::ptrdiff_t kEscapeLookahead = 12;
  // Bytes of the longest UTF-8 sequence: what a sequence, or a fault's character, needs to show.
  static constexpr std::ptrdiff_t kSequenceLookahead = 4;
  static constexpr std::uint64_t kMaxCount = 0xFFFFFFFF;

  explicit ReaderBase(const ReadOptions& options) : maxDepth_(options.maxDepth) {}
  ~ReaderBase() = default;

  // Reads from `p` until the reading stops (see below); end_ and final_ are set.
  virtual void walk(const char* p) = 0;

  // The reading functions take the cursor and return where the reading goes on, or nullptr
  // once it stops: suspended until more text comes (at resume_), failed, or done.
  const char* suspend(const char* resume) {
    resume_ = resume;
    return nullptr;
  }
  const char* fail(std::string message);
  const char* failAtEnd();
  const char* failAt(const char* at, const char* context);
  // A fault at `at`, unless the character it names may go on in the next piece: then the
  // token that starts at `token` is read again once more text has come.
  const char* failAtToken(const char* at, const char* context, const char* token);
  const char* failInLiteral(const char* at, std::string_view word, std::size_t index,
                            const char* token);
  const char* failOutOfRange(std::string_view number);
  // The four hex digits at `at`, or a fault (nullptr) at the first that is none.
  const char* readHex4(const char* at, char32_t& unit);
  // The code unit of a well-formed \uXXXX at p, or 0 when there is none.
  char32_t followingEscape(const char* p) const;

  static const char* skipSpace(const char* p, const char* end) {
    // Most tokens follow the one before directly or after one blank: one comparison tells a
    // byte that is no white space.
    while (p < end && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
      ++p;
    return p;
  }

  const std::size_t maxDepth_;
  const char* end_ = nullptr;
  const char* resume_ = nullptr;
  bool final_ = false;
  State state_ = State::value;
  Role role_ = Role::value;        // of the string being read
  bool inParts_ = false;           // the string being read has gone to the sink in parts
  std::uint64_t stringBytes_ = 0;  // its bytes so far once unescaped
  std::vector<Frame> frames_;
  bool failed_ = false;
  std::string error_;

 private:
  const char* run(const char* p, const char* end, bool final);
  std::string_view stitch(std::string_view piece);

  std::string carry_;        // text a piece ended inside of, read again with the next
  std::size_t retryAt_ = 0;  // the carried text's size at which it is read again
};

// Reads one JSON value, optionally surrounded by white space, into a sink. Pieces may be cut
// anywhere (inside a string, an escape, a number or a UTF-8 sequence too); the few bytes a
// decision needs to see at once are carried over to the next piece when a piece ends among
// them. Whatever the cuts, the sink gets the same text and the reader the same verdict.
template <ReadSink Sink>
class Reader final : public ReaderBase {
 public:
  explicit Reader(Sink& sink, const ReadOptions& options = {}) : ReaderBase(options), sink_(sink) {}

 private:
  static constexpr scan::Html kStops =
      Sink::kRuns == Runs::htmlSafe ? scan::Html::escaped : scan::Html::plain;

  void walk(const char* p) override;
  const char* value(const char* p);
  const char* member(const char* p);
  const char* afterValue(const char* p);
  const char* open(const char* p);
  const char* close(const char* p);
  const char* valueDone(const char* p);
  const char* literal(const char* p, std::string_view word);
  const char* number(const char* p);
  template <Role role>
  const char* string(const char* p);
  const char* afterString(const char* p, Role role);
  const char* stringContent(const char* run, const char* p);
  const char* closeString(const char* run, const char* p);
  void flushRun(const char* run, const char* p);
  void character(char32_t codePoint);
  const char* escape(const char* p);
  const char* unicodeEscape(const char* p);

  Sink& sink_;
};

// The token loop. Its cursor is a local, so that it stays in a register across the sink's
// calls; what each state expects next is read here or in the functions it calls.
template <ReadSink Sink>
void Reader<Sink>::walk(const char* p) {
  const char* const end = end_;
  while (p != nullptr) {
    if (state_ == State::string) {
      p = stringContent(p, p);
      continue;
    }
    p = skipSpace(p, end);
    if (p == end) {
      if (!final_)
        suspend(p);
      else if (state_ != State::done)
        failAtEnd();
      return;
    }
    switch (state_) {
      case State::value:
        p = value(p);
        break;
      case State::valueOrClose:
        if (*p == ']') {
          p = close(p + 1);
        } else {
          state_ = State::value;
          p = value(p);
        }
        break;
      case State::keyOrClose:
        if (*p == '}') {
          p = close(p + 1);
          break;
        }
        [[fallthrough]];
      case State::key:
        p = *p == '"' ? member(p) : failAtToken(p, "looking for beginning of object key string", p);
        break;
      case State::colon:
        if (*p != ':') {
          p = failAtToken(p, "after object key", p);
        } else {
          state_ = State::value;
          ++p;
        }
        break;
      case State::afterValue:
        p = afterValue(p);
        break;
      case State::done:
        p = failAtToken(p, "after top-level value", p);
        break;
      case State::string:
        break;
    }
  }
}

// p stands at the first byte of a value.
template <ReadSink Sink>
const char* Reader<Sink>::value(const char* p) {
  switch (*p) {
    case '"':
      return string<Role::value>(p);
    case '{':
    case '[':
      return open(p);
    case 't':
      return literal(p, "true");
    case 'f':
      return literal(p, "false");
    case 'n':
      return literal(p, "null");
    default:
      if (startsNumber(*p))
        return number(p);
      return failAtToken(p, "looking for beginning of value", p);
  }
}

// p stands at a key's opening quote: reads the key and, while the piece lasts, the colon and
// the start of the value. Anything else is left to the loop, which also names the faults.
template <ReadSink Sink>
const char* Reader<Sink>::member(const char* p) {
  p = string<Role::key>(p);
  if (p == nullptr || state_ != State::colon)
    return p;
  p = skipSpace(p, end_);
  if (p == end_ || *p != ':')
    return p;
  state_ = State::value;
  p = skipSpace(p + 1, end_);
  if (p == end_)
    return p;
  return value(p);
}

// After a value: a comma and what follows it while the piece lasts, or the container's close.
template <ReadSink Sink>
const char* Reader<Sink>::afterValue(const char* p) {
  const bool object = frames_.back().object;
  if (*p == ',') {
    p = skipSpace(p + 1, end_);
    state_ = object ? State::key : State::value;
    if (p == end_)
      return p;
    if (!object)
      return value(p);
    return *p == '"' ? member(p) : p;  // the loop names what is wrong
  }
  if (*p != (object ? '}' : ']'))
    return failAtToken(p, object ? "after object key:value pair" : "after array element", p);
  return close(p + 1);
}

template <ReadSink Sink>
const char* Reader<Sink>::open(const char* p) {
  if (frames_.size() >= maxDepth_)
    return fail("exceeded max depth");
  const bool object = *p == '{';
  frames_.push_back({object, 0});
  if (object) {
    sink_.openObject();
    state_ = State::keyOrClose;
  } else {
    sink_.openArray();
    state_ = State::valueOrClose;
  }
  return p + 1;
}

// p stands past the closing bracket or brace.
template <ReadSink Sink>
const char* Reader<Sink>::close(const char* p) {
  if (frames_.back().object) {
    if (sink_.closeObject() > kMaxCount)
      return fail("object too large");
  } else {
    if (frames_.back().count > kMaxCount)
      return fail("array too long");
    sink_.closeArray();
  }
  frames_.pop_back();
  return valueDone(p);
}

template <ReadSink Sink>
const char* Reader<Sink>::valueDone(const char* p) {
  if (frames_.empty()) {
    state_ = State::done;
    return p;
  }
  ++frames_.back().count;
  state_ = State::afterValue;
  return p;
}

template <ReadSink Sink>
const char* Reader<Sink>::literal(const char* p, std::string_view word) {
  const char* start = p;
  for (std::size_t i = 0; i < word.size(); ++i, ++p) {
    if (p == end_)
      return final_ ? failAtEnd() : suspend(start);
    if (*p != word[i])
      return failInLiteral(p, word, i, start);
  }
  if (word[0] == 'n')
    sink_.null();
  else
    sink_.boolean(word[0] == 't');
  return valueDone(p);
}

// A number is read whole once its end is in sight: until then it is carried. Its grammar and
// value are number.h's; the wording of its faults is the reader's.
template <ReadSink Sink>
const char* Reader<Sink>::number(const char* p) {
  const NumberRead number = readNumber(p, end_);
  if (number.end == end_ && !final_)
    return suspend(p);
  const std::string_view text(p, static_cast<std::size_t>(number.end - p));
  switch (number.fault) {
    case NumberFault::none:
      sink_.number(text, number);
      return valueDone(number.end);
    case NumberFault::noDigit:
      return failAtToken(number.end, "in numeric literal", p);
    case NumberFault::noFractionDigit:
      return failAtToken(number.end, "after decimal point in numeric literal", p);
    case NumberFault::noExponentDigit:
      return failAtToken(number.end, "in exponent of numeric literal", p);
    case NumberFault::outOfRange:
      break;
  }
  return failOutOfRange(text);
}

// p stands at the opening quote. Most strings are one plain run within the piece and go to the
// sink whole at once; the others are read in parts.
template <ReadSink Sink>
template <Role role>
const char* Reader<Sink>::string(const char* p) {
  const char* start = p + 1;
  const char* stop = scan::skipPlain<kStops>(start, end_);
  if (stop != end_ && *stop == '"') {
    const auto size = static_cast<std::size_t>(stop - start);
    if (size > kMaxCount)
      return fail("string too long");
    sink_.string(std::string_view(start, size), role);
    return afterString(stop + 1, role);
  }
  role_ = role;
  inParts_ = false;
  stringBytes_ = 0;
  state_ = State::string;
  return stringContent(start, stop);
}

template <ReadSink Sink>
const char* Reader<Sink>::afterString(const char* p, Role role) {
  if (role == Role::value)
    return valueDone(p);
  state_ = State::colon;
  return p;
}

// Inside a string, with the run that will go to the sink begun at `run`. Each escape and each
// non-ASCII sequence is read only once all the bytes its reading may look at are here; valid
// sequences stay in the run.
template <ReadSink Sink>
const char* Reader<Sink>::stringContent(const char* run, const char* p) {
  for (;;) {
    p = scan::skipPlain<kStops>(p, end_);
    if (p == end_) {
      flushRun(run, p);
      return final_ ? failAtEnd() : suspend(p);
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"')
      return closeString(run, p);
    if (c >= 0x80) {
      if (!final_ && end_ - p < kSequenceLookahead) {
        flushRun(run, p);
        return suspend(p);
      }
      const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p, end_ - p));
      const bool separator = decoded.codePoint == 0x2028 || decoded.codePoint == 0x2029;
      if (decoded.valid && !(Sink::kRuns == Runs::htmlSafe && separator)) {
        p += decoded.size;
        continue;
      }
      flushRun(run, p);
      p += decoded.size;
      character(decoded.codePoint);
    } else if (c < 0x20) {
      return failAtToken(p, "in string literal", p);
    } else if (c == '\\') {
      if (!final_ && end_ - p < kEscapeLookahead) {
        flushRun(run, p);
        return suspend(p);
      }
      flushRun(run, p);
      p = escape(p);
      if (p == nullptr)
        return nullptr;
    } else {  // '<', '>' or '&'
      flushRun(run, p);
      ++p;
      character(c);
    }
    run = p;
  }
}

// p stands at the closing quote; `run` is where the last run began.
template <ReadSink Sink>
const char* Reader<Sink>::closeString(const char* run, const char* p) {
  if (!inParts_) {
    const auto size = static_cast<std::size_t>(p - run);
    if (size > kMaxCount)
      return fail("string too long");
    sink_.string(std::string_view(run, size), role_);
  } else {
    flushRun(run, p);
    if (stringBytes_ > kMaxCount)
      return fail("string too long");
    sink_.endString();
  }
  return afterString(p + 1, role_);
}

// The run from `run` up to p goes to the sink, which learns now that the string comes in parts.
template <ReadSink Sink>
void Reader<Sink>::flushRun(const char* run, const char* p) {
  if (run == p)
    return;
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += static_cast<std::size_t>(p - run);
  sink_.stringRun(std::string_view(run, static_cast<std::size_t>(p - run)));
}

template <ReadSink Sink>
void Reader<Sink>::character(char32_t codePoint) {
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  sink_.stringCharacter(codePoint);
}

// p stands at a backslash.
template <ReadSink Sink>
const char* Reader<Sink>::escape(const char* p) {
  ++p;
  if (p == end_)
    return failAtEnd();
  char resolved = 0;
  switch (*p) {
    case 'u':
      return unicodeEscape(p);
    case '"':
    case '\\':
    case '/':
      resolved = *p;
      break;
    case 'b':
      resolved = '\b';
      break;
    case 'f':
      resolved = '\f';
      break;
    case 'n':
      resolved = '\n';
      break;
    case 'r':
      resolved = '\r';
      break;
    case 't':
      resolved = '\t';
      break;
    default:
      return failAt(p, "in string escape code");
  }
  character(static_cast<unsigned char>(resolved));
  return p + 1;
}

// p stands at the 'u' of \uXXXX. A high surrogate takes the low one that follows as a pair;
// any surrogate left unpaired becomes U+FFFD, and what follows it is read on its own.
template <ReadSink Sink>
const char* Reader<Sink>::unicodeEscape(const char* p) {
  char32_t unit = 0;
  if (readHex4(p + 1, unit) == nullptr)
    return nullptr;
  p += 5;
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    const char32_t low = unit <= 0xDBFF ? followingEscape(p) : 0;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      p += 6;
    } else {
      unit = text::utf8::kReplacement;
    }
  }
  character(unit);
  return p;
}

}  // namespace platform::json
