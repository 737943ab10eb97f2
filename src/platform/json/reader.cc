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

// Most tokens follow the one before without white space or after one blank: one comparison
// tells a byte that is none.
const char* skipSpace(const char* p, const char* end) {
  while (p < end && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p))
    ++p;
  return p;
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
  static const char kNothing = 0;
  if (p == nullptr)  // an empty text may come without storage; nullptr means "stopped" here
    p = end = &kNothing;
  end_ = end;
  final_ = final;
  resume_ = end;
  if (runs_ == ReadSink::Runs::htmlSafe)
    walk<ReadSink::Runs::htmlSafe>(p);
  else
    walk<ReadSink::Runs::anyText>(p);
  return resume_;
}

// The token loop. Its cursor is a local, so that it stays in a register across the sink's
// calls; what each state expects next is read here or in the functions it calls.
template <ReadSink::Runs runs>
void Reader::walk(const char* p) {
  const char* const end = end_;
  while (p != nullptr) {
    if (state_ == State::string) {
      p = stringContent<runs>(p, p);
      continue;
    }
    p = skipSpace(p, end);
    if (p == end) {
      if (!final_)
        p = suspend(p);
      else if (state_ != State::done)
        p = fail(kEndOfInput);
      return;
    }
    switch (state_) {
      case State::value:
        p = value<runs>(p);
        break;
      case State::valueOrClose:
        if (*p == ']') {
          p = close(p + 1);
        } else {
          state_ = State::value;
          p = value<runs>(p);
        }
        break;
      case State::keyOrClose:
        if (*p == '}') {
          p = close(p + 1);
          break;
        }
        [[fallthrough]];
      case State::key:
        p = *p == '"' ? member<runs>(p)
                      : failAtToken(p, "looking for beginning of object key string", p);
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
        p = afterValue<runs>(p);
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
template <ReadSink::Runs runs>
const char* Reader::value(const char* p) {
  switch (*p) {
    case '"':
      return string<runs>(p, Role::value);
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

const char* Reader::open(const char* p) {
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

// After a value: a comma and what follows it while the piece lasts, or the container's close.
template <ReadSink::Runs runs>
const char* Reader::afterValue(const char* p) {
  const bool object = frames_.back().object;
  if (*p == ',') {
    p = skipSpace(p + 1, end_);
    state_ = object ? State::key : State::value;
    if (p == end_)
      return p;
    if (!object)
      return value<runs>(p);
    return *p == '"' ? member<runs>(p) : p;  // the loop names what is wrong
  }
  if (*p != (object ? '}' : ']'))
    return failAtToken(p, object ? "after object key:value pair" : "after array element", p);
  return close(p + 1);
}

// p stands at a key's opening quote: reads the key and, while the piece lasts, the colon and
// the start of the value. Anything else is left to the loop, which also names the faults.
template <ReadSink::Runs runs>
const char* Reader::member(const char* p) {
  p = string<runs>(p, Role::key);
  if (p == nullptr || state_ != State::colon)
    return p;
  p = skipSpace(p, end_);
  if (p == end_ || *p != ':')
    return p;
  state_ = State::value;
  p = skipSpace(p + 1, end_);
  if (p == end_)
    return p;
  return value<runs>(p);
}

const char* Reader::valueDone(const char* p) {
  if (frames_.empty()) {
    state_ = State::done;
    return p;
  }
  ++frames_.back().count;
  state_ = State::afterValue;
  return p;
}

// p stands past the closing bracket or brace.
const char* Reader::close(const char* p) {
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

const char* Reader::literal(const char* p, std::string_view word) {
  const char* start = p;
  for (std::size_t i = 0; i < word.size(); ++i, ++p) {
    if (p == end_)
      return final_ ? fail(kEndOfInput) : suspend(start);
    if (*p != word[i]) {
      const std::string context =
          "in literal " + std::string(word) + " (expecting '" + word[i] + "')";
      return failAtToken(p, context.c_str(), start);
    }
  }
  if (word[0] == 'n')
    sink_.null();
  else
    sink_.boolean(word[0] == 't');
  return valueDone(p);
}

// A number is read whole once its end is in sight: until then it is carried. Its grammar and
// value are number.h's; the wording of its faults is the reader's.
const char* Reader::number(const char* p) {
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
  return fail("number " + shortened(text) + " out of range");
}

// p stands at the opening quote. Most strings are one plain run within the piece and go to the
// sink whole at once; the others are read in parts.
template <ReadSink::Runs runs>
const char* Reader::string(const char* p, Role role) {
  constexpr scan::Html stops =
      runs == ReadSink::Runs::htmlSafe ? scan::Html::escaped : scan::Html::plain;
  const char* start = p + 1;
  const char* stop = scan::skipPlain<stops>(start, end_);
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
  return stringContent<runs>(start, stop);
}

const char* Reader::afterString(const char* p, Role role) {
  if (role == Role::value)
    return valueDone(p);
  state_ = State::colon;
  return p;
}

// Inside a string, with the run that will go to the sink begun at `run`. Each escape and each
// non-ASCII sequence is read only once all the bytes its reading may look at are here; valid
// sequences stay in the run.
template <ReadSink::Runs runs>
const char* Reader::stringContent(const char* run, const char* p) {
  constexpr bool htmlSafe = runs == ReadSink::Runs::htmlSafe;
  constexpr scan::Html stops = htmlSafe ? scan::Html::escaped : scan::Html::plain;
  for (;;) {
    p = scan::skipPlain<stops>(p, end_);
    if (p == end_) {
      flushRun(run, p);
      return final_ ? fail(kEndOfInput) : suspend(p);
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
      if (decoded.valid && !(htmlSafe && separator)) {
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
const char* Reader::closeString(const char* run, const char* p) {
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
void Reader::flushRun(const char* run, const char* p) {
  if (run == p)
    return;
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += static_cast<std::size_t>(p - run);
  sink_.stringRun(std::string_view(run, static_cast<std::size_t>(p - run)));
}

void Reader::character(char32_t codePoint) {
  if (!inParts_) {
    sink_.beginString(role_);
    inParts_ = true;
  }
  stringBytes_ += utf8Size(codePoint);
  sink_.stringCharacter(codePoint);
}

// p stands at a backslash.
const char* Reader::escape(const char* p) {
  ++p;
  if (p == end_)
    return fail(kEndOfInput);
  if (*p == 'u')
    return unicodeEscape(p);
  const char resolved = shortEscape(*p);
  if (resolved == 0)
    return failAt(p, "in string escape code");
  character(static_cast<unsigned char>(resolved));
  return p + 1;
}

// Reads the four hex digits at `at` into `unit`; a fault is reported at the bad digit.
bool Reader::readHex4(const char* at, char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at + i >= end_) {
      fail(kEndOfInput);
      return false;
    }
    const int digit = hexValue(at[i]);
    if (digit < 0) {
      failAt(at + i, "in \\u hexadecimal character escape");
      return false;
    }
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return true;
}

// The code unit of a well-formed \uXXXX at p, or 0 when there is none.
char32_t Reader::followingEscape(const char* p) const {
  if (end_ - p < 6 || p[0] != '\\' || p[1] != 'u')
    return 0;
  char32_t unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0)
      return 0;
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return unit;
}

// p stands at the 'u' of \uXXXX. A high surrogate takes the low one that follows as a pair;
// any surrogate left unpaired becomes U+FFFD, and what follows it is read on its own.
const char* Reader::unicodeEscape(const char* p) {
  char32_t unit = 0;
  if (!readHex4(p + 1, unit))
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

const char* Reader::fail(std::string message) {
  error_ = std::move(message);
  failed_ = true;
  return nullptr;
}

const char* Reader::failAt(const char* at, const char* context) {
  if (at >= end_)
    return fail(kEndOfInput);
  return fail("invalid character " + quoteCharacter(at, end_) + " " + context);
}

// A fault at `at`, unless the character it names may go on in the next piece: then the token
// that starts at `token` is read again once more text has come.
const char* Reader::failAtToken(const char* at, const char* context, const char* token) {
  if (!final_ && at < end_ && static_cast<unsigned char>(*at) >= 0x80 &&
      end_ - at < kSequenceLookahead)
    return suspend(token);
  return failAt(at, context);
}

}  // namespace platform::json
