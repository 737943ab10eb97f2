// The reader is a state machine over the tokens between values; a string is read across any
// number of pieces, and the few bytes a decision needs to see at once (a number, a literal, an
// escape, a UTF-8 sequence, the character a fault names) are carried over to the next piece
// when a piece ends among them. It keeps its own stack of open arrays and objects instead of
// recursing, so nesting costs heap memory, never the thread's stack.
#include "platform/json/reader.h"

#include <algorithm>
#include <limits>

#include "platform/json/scan.h"
#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

constexpr const char* kEndOfInput = "unexpected end of JSON input";

// Bytes a string must show past a backslash before it is read: \uXXXX and, after a high
// surrogate, the \uXXXX that may pair with it.
constexpr std::ptrdiff_t kEscapeLookahead = 12;
// Bytes of the longest UTF-8 sequence: what a sequence, or a fault's character, needs to show.
constexpr std::ptrdiff_t kSequenceLookahead = 4;
// The least a carried token is given of the next piece at a time; it doubles while the token
// goes on, so that a long number costs linear time.
constexpr std::size_t kFirstStitch = 64;

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The value of a hex digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The character a one-letter escape stands for ('\n' for the "n" of "\n"), or 0 for "u", which
// is followed by hex digits, and for a letter that is no escape.
char shortEscape(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The character at `p` as a fault names it: in single quotes, escaped like %q.
std::string quoteCharacter(const char* p, const char* end) {
  const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p, end - p));
  const std::string quoted = text::quote(std::string_view(p, decoded.size));
  std::string inner = quoted.substr(1, quoted.size() - 2);
  if (inner == "\\\"")
    inner = "\"";
  else if (inner == "'")
    inner = "\\'";
  return "'" + inner + "'";
}

// A number as a fault shows it: whole when short, else its start.
std::string shortened(std::string_view literal) {
  constexpr std::size_t kShown = 40;
  if (literal.size() <= kShown)
    return std::string(literal);
  return std::string(literal.substr(0, kShown)) + "...";
}

std::size_t utf8Size(char32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

}  // namespace

Reader::Reader(ReadSink& sink, const ReadOptions& options)
    : sink_(sink), runs_(sink.runs()), maxDepth_(options.maxDepth) {}

bool Reader::feed(std::string_view piece) {
  if (failed_)
    return false;
  if (!carry_.empty())
    piece = stitch(piece);
  if (failed_)
    return false;
  if (!piece.empty() && carry_.empty()) {
    const char* end = piece.data() + piece.size();
    const char* resume = run(piece.data(), end, false);
    if (failed_)
      return false;
    carry_.assign(resume, end);
  }
  return true;
}

// Reads the carried text with the start of `piece` until the reading gets past the carried
// bytes; returns the rest of the piece, to be read where it lies. A token still unfinished is
// tried again only once the carried text has doubled, so small pieces cost linear time too.
std::string_view Reader::stitch(std::string_view piece) {
  while (!carry_.empty() && !piece.empty()) {
    const std::size_t carried = carry_.size();
    const std::size_t wanted =
        std::max({carried, kFirstStitch, retryAt_ - std::min(retryAt_, carried)});
    const std::size_t taken = std::min(piece.size(), wanted);
    carry_.append(piece.data(), taken);
    if (carry_.size() < retryAt_)
      return {};  // all of the piece went to the carried text
    const char* resume = run(carry_.data(), carry_.data() + carry_.size(), false);
    if (failed_)
      return {};
    const auto used = static_cast<std::size_t>(resume - carry_.data());
    if (used >= carried) {
      carry_.clear();
      retryAt_ = 0;
      return piece.substr(used - carried);
    }
    carry_.erase(0, used);
    retryAt_ = 2 * carry_.size();
    piece.remove_prefix(taken);
  }
  return piece;
}

Expected<Ok, std::string> Reader::finish() {
  if (!failed_)
    run(carry_.data(), carry_.data() + carry_.size(), true);
  carry_.clear();
  if (failed_)
    return unexpected(error_);
  return Ok{};
}

Expected<Ok, std::string> Reader::readWhole(std::string_view text) {
  if (!failed_)
    run(text.data(), text.data() + text.size(), true);
  if (failed_)
    return unexpected(error_);
  return Ok{};
}

// Reads [p, end) as far as it can be read; returns where the reading must resume with more
// text (end when all was read). At the final piece the text ends at `end`.
const char* Reader::run(const char* p, const char* end, bool final) {
  p_ = p;
  end_ = end;
  final_ = final;
  for (;;) {
    switch (step()) {
      case Step::more:
        continue;
      case Step::suspended:
        return resume_;
      case Step::failed:
      case Step::finished:
        return end_;
    }
  }
}

Reader::Step Reader::step() {
  if (state_ == State::string) {
    return runs_ == ReadSink::Runs::htmlSafe ? stringContent<ReadSink::Runs::htmlSafe>()
                                             : stringContent<ReadSink::Runs::anyText>();
  }
  skipSpace();
  if (p_ == end_) {
    if (!final_)
      return suspend(p_);
    return state_ == State::done ? Step::finished : failStep(kEndOfInput);
  }
  switch (state_) {
    case State::value:
      return startValue();
    case State::valueOrClose:
      if (*p_ == ']') {
        ++p_;
        return closeContainer();
      }
      state_ = State::value;
      return startValue();
    case State::keyOrClose:
      if (*p_ == '}') {
        ++p_;
        return closeContainer();
      }
      return startKey();
    case State::key:
      return startKey();
    case State::colon:
      if (*p_ != ':')
        return failAtStep("after object key", p_);
      ++p_;
      state_ = State::value;
      return Step::more;
    case State::afterValue:
      return afterValue();
    case State::done:
      return failAtStep("after top-level value", p_);
    case State::string:
      break;
  }
  return Step::more;
}

Reader::Step Reader::startValue() {
  const char c = *p_;
  switch (c) {
    case '{':
    case '[':
      if (frames_.size() >= maxDepth_)
        return failStep("exceeded max depth");
      frames_.push_back({c == '{', 0});
      ++p_;
      if (c == '{') {
        sink_.openObject();
        state_ = State::keyOrClose;
      } else {
        sink_.openArray();
        state_ = State::valueOrClose;
      }
      return Step::more;
    case '"':
      return openString(Role::value);
    case 't':
      return literal("true");
    case 'f':
      return literal("false");
    case 'n':
      return literal("null");
    default:
      if (startsNumber(c))
        return number();
      return failAtStep("looking for beginning of value", p_);
  }
}

Reader::Step Reader::startKey() {
  if (*p_ != '"')
    return failAtStep("looking for beginning of object key string", p_);
  return openString(Role::key);
}

Reader::Step Reader::afterValue() {
  const bool object = frames_.back().object;
  if (*p_ == ',') {
    ++p_;
    state_ = object ? State::key : State::value;
    return Step::more;
  }
  if (*p_ != (object ? '}' : ']'))
    return failAtStep(object ? "after object key:value pair" : "after array element", p_);
  ++p_;
  return closeContainer();
}

Reader::Step Reader::valueDone() {
  if (frames_.empty()) {
    state_ = State::done;
    return Step::more;
  }
  ++frames_.back().count;
  state_ = State::afterValue;
  return Step::more;
}

Reader::Step Reader::closeContainer() {
  if (frames_.back().object) {
    if (sink_.closeObject() > kMaxCount)
      return failStep("object too large");
  } else {
    if (frames_.back().count > kMaxCount)
      return failStep("array too long");
    sink_.closeArray();
  }
  frames_.pop_back();
  return valueDone();
}

Reader::Step Reader::literal(std::string_view word) {
  const char* start = p_;
  for (std::size_t i = 0; i < word.size(); ++i, ++p_) {
    if (p_ == end_)
      return final_ ? failStep(kEndOfInput) : suspend(start);
    if (*p_ != word[i]) {
      const std::string context =
          "in literal " + std::string(word) + " (expecting '" + word[i] + "')";
      return failAtStep(context.c_str(), start);
    }
  }
  if (word[0] == 'n')
    sink_.null();
  else
    sink_.boolean(word[0] == 't');
  return valueDone();
}

// A number is read whole once its end is in sight: until then it is carried. Its grammar and
// value are number.h's; the wording of its faults is the reader's.
Reader::Step Reader::number() {
  const char* start = p_;
  const NumberRead number = readNumber(p_, end_);
  if (number.end == end_ && !final_)
    return suspend(start);
  p_ = number.end;
  switch (number.fault) {
    case NumberFault::none:
      sink_.number(std::string_view(start, static_cast<std::size_t>(p_ - start)), number);
      return valueDone();
    case NumberFault::noDigit:
      return failAtStep("in numeric literal", start);
    case NumberFault::noFractionDigit:
      return failAtStep("after decimal point in numeric literal", start);
    case NumberFault::noExponentDigit:
      return failAtStep("in exponent of numeric literal", start);
    case NumberFault::outOfRange:
      break;
  }
  return failStep("number " + shortened(std::string_view(start, p_ - start)) + " out of range");
}

// p_ stands at the opening quote.
Reader::Step Reader::openString(Role role) {
  ++p_;
  role_ = role;
  inParts_ = false;
  stringBytes_ = 0;
  state_ = State::string;
  return runs_ == ReadSink::Runs::htmlSafe ? stringContent<ReadSink::Runs::htmlSafe>()
                                           : stringContent<ReadSink::Runs::anyText>();
}

// p_ stands inside a string. Verbatim runs reach the sink as they lie (most strings in one);
// each escape and each non-ASCII sequence is read only once all the bytes its reading may look
// at are here.
template <ReadSink::Runs runs>
Reader::Step Reader::stringContent() {
  constexpr bool htmlSafe = runs == ReadSink::Runs::htmlSafe;
  constexpr scan::Html stops = htmlSafe ? scan::Html::escaped : scan::Html::plain;
  const char* run = p_;
  for (;;) {
    p_ = scan::skipPlain<stops>(p_, end_);
    if (p_ == end_) {
      flushRun(run);
      return final_ ? failStep(kEndOfInput) : suspend(p_);
    }
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"')
      return closeString(run);
    if (c >= 0x80) {
      if (!final_ && end_ - p_ < kSequenceLookahead) {
        flushRun(run);
        return suspend(p_);
      }
      const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p_, end_ - p_));
      const bool separator = decoded.codePoint == 0x2028 || decoded.codePoint == 0x2029;
      if (decoded.valid && !(htmlSafe && separator)) {
        p_ += decoded.size;
        continue;
      }
      flushRun(run);
      p_ += decoded.size;
      character(decoded.codePoint);
    } else if (c < 0x20) {
      return failAtStep("in string literal", p_);
    } else if (c == '\\') {
      if (!final_ && end_ - p_ < kEscapeLookahead) {
        flushRun(run);
        return suspend(p_);
      }
      flushRun(run);
      if (!escape())
        return Step::failed;
    } else {  // '<', '>' or '&'
      flushRun(run);
      ++p_;
      character(c);
    }
    run = p_;
  }
}

// p_ stands at the closing quote; `run` is where the last run began.
Reader::Step Reader::closeString(const char* run) {
  if (!inParts_) {
    const auto size = static_cast<std::size_t>(p_ - run);
    if (size > kMaxCount)
      return failStep("string too long");
    sink_.string(std::string_view(run, size), role_);
  } else {
    flushRun(run);
    if (stringBytes_ > kMaxCount)
      return failStep("string too long");
    sink_.endString();
  }
  ++p_;
  if (role_ == Role::value)
    return valueDone();
  state_ = State::colon;
  return Step::more;
}

// The run from `run` up to p_ goes to the sink, which learns now that the string comes in parts.
void Reader::flushRun(const char* run) {
  if (run == p_)
    return;
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += static_cast<std::size_t>(p_ - run);
  sink_.stringRun(std::string_view(run, static_cast<std::size_t>(p_ - run)));
}

void Reader::character(char32_t codePoint) {
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += utf8Size(codePoint);
  sink_.stringCharacter(codePoint);
}

// p_ stands at a backslash.
bool Reader::escape() {
  ++p_;
  if (p_ == end_)
    return fail(kEndOfInput);
  if (*p_ == 'u')
    return unicodeEscape();
  const char resolved = shortEscape(*p_);
  if (resolved == 0)
    return failAt("in string escape code");
  ++p_;
  character(static_cast<unsigned char>(resolved));
  return true;
}

// Reads the four hex digits at `at` into `unit`; a fault is reported at the bad digit.
bool Reader::readHex4(const char* at, char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at + i >= end_)
      return fail(kEndOfInput);
    const int digit = hexValue(at[i]);
    if (digit < 0) {
      p_ = at + i;
      return failAt("in \\u hexadecimal character escape");
    }
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return true;
}

// The code unit of a well-formed \uXXXX at p_, or 0 when there is none.
char32_t Reader::followingEscape() const {
  if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u')
    return 0;
  char32_t unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = hexValue(p_[i]);
    if (digit < 0)
      return 0;
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return unit;
}

// p_ stands at the 'u' of \uXXXX. A high surrogate takes the low one that follows as a pair;
// any surrogate left unpaired becomes U+FFFD, and what follows it is read on its own.
bool Reader::unicodeEscape() {
  char32_t unit = 0;
  if (!readHex4(p_ + 1, unit))
    return false;
  p_ += 5;
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    const char32_t low = unit <= 0xDBFF ? followingEscape() : 0;
    if (low >= 0xDC00 && low <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      p_ += 6;
    } else {
      unit = text::utf8::kReplacement;
    }
  }
  character(unit);
  return true;
}

void Reader::skipSpace() {
  while (p_ < end_ && isSpace(*p_))
    ++p_;
}

bool Reader::fail(std::string message) {
  error_ = std::move(message);
  failed_ = true;
  return false;
}

bool Reader::failAt(const char* context) {
  if (p_ >= end_)
    return fail(kEndOfInput);
  return fail("invalid character " + quoteCharacter(p_, end_) + " " + context);
}

// A fault at p_, unless the character it names may go on in the next piece: then the token
// that starts at `token` is read again once more text has come.
Reader::Step Reader::failAtStep(const char* context, const char* token) {
  if (!final_ && static_cast<unsigned char>(*p_) >= 0x80 && end_ - p_ < kSequenceLookahead)
    return suspend(token);
  failAt(context);
  return Step::failed;
}

}  // namespace platform::json
