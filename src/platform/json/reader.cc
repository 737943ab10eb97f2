// Reading JSON text into a tree. The reader keeps its own stack of open arrays and objects
// instead of recursing, so nesting costs heap memory, never the thread's stack.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/json/number.h"
#include "platform/json/read_faults.h"
#include "platform/json/scan.h"
#include "platform/json/value.h"
#include "platform/memory/arena.h"
#include "platform/text/utf8.h"

namespace platform::json {

class Reader {
 public:
  enum class Strings { copied, rewrittenInPlace };

  Reader(std::string_view text, Strings strings, const ReadOptions& options, Document& document)
      : p_(text.data()),
        end_(text.data() + text.size()),
        maxDepth_(options.maxDepth),
        document_(document),
        arena_(document.arena()),
        rewriteInPlace_(strings == Strings::rewrittenInPlace) {
    // A realistic answer's tree is about as large as its text; reserving that up front gives
    // one block, and untouched pages cost nothing.
    arena_.reserve(text.size() + text.size() / 4 + 1024);
  }

  Expected<Ok, std::string> run();

 private:
  enum class Step { nextValue, valueDone, documentDone, failed };

  struct Frame {
    Kind kind;
    std::size_t start;  // first of this container's entries on values_ or members_
  };

  Step startValue(Value& value);
  Step placeValue(Value& value);
  bool readValue(Value& value);
  bool openContainer(Kind kind);
  bool readKey();
  bool readString(Value& value);
  bool readEscaped(const char* start, Value& value);
  void startRewrite(const char* start);
  void copySequence();
  bool finishRewrite(Value& value);
  bool readEscape();
  bool readUnicodeEscape();
  void emit(const char* bytes, std::size_t size);
  bool readHex4(const char* at, char32_t& unit);
  char32_t followingEscape() const;
  bool readNumber(Value& value);
  bool readLiteral(std::string_view word);
  bool closeArray(Value& value);
  bool closeObject(Value& value);

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_))
      ++p_;
  }
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  Step failStep(std::string message) {
    fail(std::move(message));
    return Step::failed;
  }
  bool failAt(const char* context) {
    if (p_ >= end_)
      return fail(kEndOfInput);
    auto shown = quoteCharacter(p_, end_);
    return fail(shown ? "invalid character " + *shown + " " + context : std::move(shown).error());
  }

  const char* p_;
  const char* end_;
  std::size_t maxDepth_;
  Document& document_;
  memory::Arena& arena_;
  std::vector<Frame> frames_;
  std::vector<Value> values_;    // elements of the open arrays
  std::vector<Member> members_;  // members of the open objects
  bool rewriteInPlace_;
  // The string being unescaped: either rewritten over its own text, from stringStart_ up to
  // out_, which always stays behind p_, or built in unescaped_.
  bool inPlace_ = false;
  const char* stringStart_ = nullptr;
  char* out_ = nullptr;
  std::string unescaped_;
  std::string error_;
};

Expected<Ok, std::string> Reader::run() {
  skipSpace();
  Step step = Step::nextValue;
  while (step == Step::nextValue) {
    Value value;
    step = startValue(value);
    if (step == Step::valueDone)
      step = placeValue(value);
  }
  if (step == Step::failed)
    return unexpected(std::move(error_));
  return Ok{};
}

// p_ stands at the first byte of a value: reads a scalar or an empty container whole, or
// opens a container and reads up to its first element or member value.
Reader::Step Reader::startValue(Value& value) {
  if (p_ == end_)
    return failStep(kEndOfInput);
  if (*p_ != '{' && *p_ != '[')
    return readValue(value) ? Step::valueDone : Step::failed;
  const bool isObject = *p_ == '{';
  if (!openContainer(isObject ? Kind::object : Kind::array))
    return Step::failed;
  ++p_;
  skipSpace();
  if (p_ < end_ && *p_ == (isObject ? '}' : ']')) {
    ++p_;
    return (isObject ? closeObject(value) : closeArray(value)) ? Step::valueDone : Step::failed;
  }
  if (isObject && !readKey())
    return Step::failed;
  return Step::nextValue;
}

// Places a finished value in its container, then closes every container that ends after it.
Reader::Step Reader::placeValue(Value& value) {
  for (;;) {
    skipSpace();
    if (frames_.empty()) {
      if (p_ != end_) {
        failAt("after top-level value");
        return Step::failed;
      }
      document_.setRoot(value);
      return Step::documentDone;
    }
    const bool inArray = frames_.back().kind == Kind::array;
    if (inArray)
      values_.push_back(value);
    else
      members_.back().setValue(value);
    if (p_ < end_ && *p_ == ',') {
      ++p_;
      skipSpace();
      if (!inArray && !readKey())
        return Step::failed;
      return Step::nextValue;
    }
    if (p_ >= end_ || *p_ != (inArray ? ']' : '}')) {
      failAt(inArray ? "after array element" : "after object key:value pair");
      return Step::failed;
    }
    ++p_;
    if (!(inArray ? closeArray(value) : closeObject(value)))
      return Step::failed;
  }
}

bool Reader::readValue(Value& value) {
  switch (*p_) {
    case '"':
      return readString(value);
    case 't':
      value = Value::boolean(true);
      return readLiteral("true");
    case 'f':
      value = Value::boolean(false);
      return readLiteral("false");
    case 'n':
      return readLiteral("null");
    default:
      if (startsNumber(*p_))
        return readNumber(value);
      return failAt("looking for beginning of value");
  }
}

bool Reader::openContainer(Kind kind) {
  if (frames_.size() >= maxDepth_)
    return fail("exceeded max depth");
  frames_.push_back({kind, kind == Kind::array ? values_.size() : members_.size()});
  return true;
}

// Reads `"key"` and the colon after it; p_ then stands at the member's value.
bool Reader::readKey() {
  if (p_ >= end_ || *p_ != '"')
    return failAt("looking for beginning of object key string");
  Value key;
  if (!readString(key))
    return false;
  const std::string_view name = key.asString();
  const char* chars = name.size() < Member::kLongKey ? name.data() : document_.storeKey(name);
  members_.push_back(Member(chars, name.size(), Value()));
  skipSpace();
  if (p_ >= end_ || *p_ != ':')
    return failAt("after object key");
  ++p_;
  skipSpace();
  return true;
}

// Most strings hold no escape and valid UTF-8: they stay in the text, uncopied.
bool Reader::readString(Value& value) {
  const char* start = ++p_;
  for (;;) {
    p_ = scan::skipPlain<scan::Html::plain>(p_, end_);
    if (p_ == end_)
      return fail(kEndOfInput);
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      const auto size = static_cast<std::size_t>(p_ - start);
      if (size > std::numeric_limits<std::uint32_t>::max())
        return fail("string too long");
      value = Value::stringOf(start, static_cast<std::uint32_t>(size));
      ++p_;
      return true;
    }
    if (c < 0x20)
      return failAt("in string literal");
    if (c == '\\')
      return readEscaped(start, value);
    const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p_, end_ - p_));
    if (!decoded.valid)
      return readEscaped(start, value);
    p_ += decoded.size;
  }
}

// The slow road: the string is rebuilt with escapes resolved and invalid bytes replaced, in
// place when the text may be rewritten, else in the arena. p_ stands at the first byte that
// needs it.
bool Reader::readEscaped(const char* start, Value& value) {
  startRewrite(start);
  for (;;) {
    const char* run = p_;
    p_ = scan::skipPlain<scan::Html::plain>(p_, end_);
    emit(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_)
      return fail(kEndOfInput);
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"')
      break;
    if (c < 0x20)
      return failAt("in string literal");
    if (c != '\\')
      copySequence();
    else if (!readEscape())
      return false;
  }
  ++p_;
  return finishRewrite(value);
}

void Reader::startRewrite(const char* start) {
  inPlace_ = rewriteInPlace_;
  stringStart_ = start;
  if (inPlace_)
    out_ = const_cast<char*>(p_);  // the text was handed over as writable
  else
    unescaped_.assign(start, p_);
}

// p_ stands at a byte that starts no plain run: its UTF-8 sequence goes on as it is, an invalid
// byte as U+FFFD.
void Reader::copySequence() {
  const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p_, end_ - p_));
  const char* sequence = p_;
  p_ += decoded.size;
  if (decoded.valid)
    emit(sequence, decoded.size);
  else
    emit(kReplacementUtf8, sizeof kReplacementUtf8 - 1);
}

// The rewritten string becomes the value: where it was rewritten in place, else copied from
// unescaped_ into the arena, which outlives the reader.
bool Reader::finishRewrite(Value& value) {
  const char* chars = stringStart_;
  std::size_t size = 0;
  if (inPlace_) {
    size = static_cast<std::size_t>(out_ - stringStart_);
  } else {
    size = unescaped_.size();
    if (size <= std::numeric_limits<std::uint32_t>::max()) {
      char* stored = static_cast<char*>(arena_.allocate(size));
      std::memcpy(stored, unescaped_.data(), size);
      chars = stored;
    }
  }
  if (size > std::numeric_limits<std::uint32_t>::max())
    return fail("string too long");
  value = Value::stringOf(chars, static_cast<std::uint32_t>(size));
  return true;
}

// Adds bytes to the string being unescaped; p_ already stands past their source. An escape
// never grows, but a replaced invalid byte does, so a rewrite that would overtake the reading
// moves to the copy.
void Reader::emit(const char* bytes, std::size_t size) {
  if (inPlace_) {
    if (out_ + size <= p_) {
      std::memmove(out_, bytes, size);
      out_ += size;
      return;
    }
    unescaped_.assign(stringStart_, static_cast<std::size_t>(out_ - stringStart_));
    inPlace_ = false;
  }
  unescaped_.append(bytes, size);
}

// p_ stands at a backslash.
bool Reader::readEscape() {
  ++p_;
  if (p_ == end_)
    return fail(kEndOfInput);
  if (*p_ == 'u')
    return readUnicodeEscape();
  const char resolved = shortEscape(*p_);
  if (resolved == 0)
    return failAt("in string escape code");
  ++p_;
  emit(&resolved, 1);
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
bool Reader::readUnicodeEscape() {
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
  const text::utf8::Encoded encoded = text::utf8::encode(unit);
  emit(encoded.bytes, encoded.size);
  return true;
}

// The number's grammar and value are number.h's; the wording of its faults is the reader's.
bool Reader::readNumber(Value& value) {
  const char* start = p_;
  const NumberRead number = json::readNumber(p_, end_);
  p_ = number.end;
  switch (number.fault) {
    case NumberFault::none:
      value = Value::number(number.value);
      return true;
    case NumberFault::noDigit:
      return failAt("in numeric literal");
    case NumberFault::noFractionDigit:
      return failAt("after decimal point in numeric literal");
    case NumberFault::noExponentDigit:
      return failAt("in exponent of numeric literal");
    case NumberFault::outOfRange:
      break;
  }
  return fail("number " + shortened(std::string_view(start, p_ - start)) + " out of range");
}

bool Reader::readLiteral(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i, ++p_) {
    if (p_ == end_)
      return fail(kEndOfInput);
    if (*p_ != word[i]) {
      const std::string context =
          "in literal " + std::string(word) + " (expecting '" + word[i] + "')";
      return failAt(context.c_str());
    }
  }
  return true;
}

bool Reader::closeArray(Value& value) {
  const std::size_t start = frames_.back().start;
  frames_.pop_back();
  const std::size_t count = values_.size() - start;
  if (count > std::numeric_limits<std::uint32_t>::max())
    return fail("array too long");
  auto* stored = static_cast<Value*>(arena_.allocate(sizeof(Value) * count));
  if (count > 0)
    std::memcpy(static_cast<void*>(stored), values_.data() + start, sizeof(Value) * count);
  values_.resize(start);
  value = Value::arrayOf(stored, static_cast<std::uint32_t>(count));
  return true;
}

bool Reader::closeObject(Value& value) {
  const std::size_t start = frames_.back().start;
  frames_.pop_back();
  const std::size_t count = Document::sortMembers(members_.data() + start, members_.size() - start);
  if (count > std::numeric_limits<std::uint32_t>::max())
    return fail("object too large");
  auto* stored = static_cast<Member*>(arena_.allocate(sizeof(Member) * count));
  if (count > 0)
    std::memcpy(static_cast<void*>(stored), members_.data() + start, sizeof(Member) * count);
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(start), members_.end());
  value = Value::objectOf(stored, static_cast<std::uint32_t>(count));
  return true;
}

namespace {

Expected<Document, std::string> readText(std::string_view text, Reader::Strings strings,
                                         const ReadOptions& options) {
  Document document;
  Reader reader(text, strings, options, document);
  if (auto done = reader.run(); !done)
    return unexpected(std::move(done).error());
  return document;
}

}  // namespace

Expected<Document, std::string> read(std::string_view text, const ReadOptions& options) {
  return readText(text, Reader::Strings::copied, options);
}

Expected<Document, std::string> readInPlace(std::span<char> text, const ReadOptions& options) {
  return readText(std::string_view(text.data(), text.size()), Reader::Strings::rewrittenInPlace,
                  options);
}

}  // namespace platform::json
