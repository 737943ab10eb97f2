// Reading JSON text in pieces into its compact re-encoding. The reader is a state machine over
// the tokens between values; a string is read across any number of pieces, and the few bytes a
// decision needs to see at once (a number, a literal, an escape, a UTF-8 sequence, the
// character a fault names) are carried over to the next piece when a piece ends among them.
// Each object's members are written as they come; when the object closes they are put in
// order of their keys, which answers mostly already are.
#include "platform/json/stream_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/json/number.h"
#include "platform/json/read_faults.h"
#include "platform/json/scan.h"
#include "platform/json/writer.h"
#include "platform/memory/byte_buffer.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// Bytes a string must show past a backslash before it is read: \uXXXX and, after a high
// surrogate, the \uXXXX that may pair with it.
constexpr std::ptrdiff_t kEscapeLookahead = 12;
// Bytes of the longest UTF-8 sequence: what a sequence, or a fault's character, needs to show.
constexpr std::ptrdiff_t kSequenceLookahead = 4;
// The least a carried token is given of the next piece at a time; it doubles while the token
// goes on, so that a long number costs linear time.
constexpr std::size_t kFirstStitch = 64;
// Objects are put in order through a copy of their text, kept for the next one; only a large
// object with few members (an answer's one big array among a few small members) is put in
// order in place, so that its text is not held twice.
constexpr std::size_t kCopyLimit = std::size_t{1} << 20;
constexpr std::size_t kInPlaceOrdering = 8;
// Member lists up to this size are sorted by insertion, which needs no buffer.
constexpr std::size_t kInsertionSortLimit = 24;

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Byte order of keys; most differ in their first byte, which is tried before the general
// comparison (which, through char_traits<char>, also compares unsigned bytes).
bool keyLess(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

}  // namespace

class StreamReader::Impl {
 public:
  explicit Impl(const ReadOptions& options) : maxDepth_(options.maxDepth) {}

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  bool feed(std::string_view piece);
  Expected<Ok, std::string> finish();
  std::string_view text() const { return out_.view(); }
  // The value's kind (null for the literal and for an object whose text went to take()).
  Kind rootKind() const { return rootKind_; }
  // The text and the top-level object's members, handed over.
  void take(memory::ByteBuffer& text, std::string& keys, std::vector<JsonObject::Place>& places) {
    text = std::move(out_);
    keys = std::move(rootKeys_);
    places = std::move(rootMembers_);
  }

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
  enum class Step { more, suspended, failed, finished };

  struct Frame {
    bool object;
    std::size_t open;         // offset of the bracket in out_
    std::size_t firstMember;  // on members_
    std::size_t keysStart;    // on keys_
    std::uint64_t count;      // elements so far (arrays)
  };
  struct Mark {
    std::size_t keyStart, keySize;       // on keys_
    std::size_t start, valueStart, end;  // on out_: the key's quote, the value, past the value
  };

  std::string_view stitch(std::string_view piece);
  const char* run(const char* p, const char* end, bool final);
  Step step();
  Step startValue();
  Step startKey();
  Step afterValue();
  Step valueDone();
  Step closeContainer();
  Step literal(std::string_view word);
  Step number();
  Step stringContent();
  Step closeString();
  bool escape();
  bool unicodeEscape();
  bool readHex4(const char* at, char32_t& unit);
  char32_t followingEscape() const;
  std::size_t orderMembers(const Frame& frame);
  void orderInPlace(const Frame& frame, std::vector<std::size_t>& kept);
  void orderThroughCopy(const Frame& frame, std::vector<std::size_t>& kept);
  void keepRootMembers(const Frame& frame);

  void put(char c) { out_.push_back(c); }
  void put(std::string_view text) { out_.append(text); }
  void putPlain(const char* bytes, std::size_t size);
  void putCodePoint(char32_t codePoint);
  void putSequence(const char* bytes, std::size_t size, char32_t codePoint);
  std::string_view keyOf(const Mark& mark) const {
    return std::string_view(keys_).substr(mark.keyStart, mark.keySize);
  }

  void skipSpace() {
    while (p_ < end_ && isSpace(*p_))
      ++p_;
  }
  Step suspend(const char* resume) {
    resume_ = resume;
    return Step::suspended;
  }
  bool fail(std::string message) {
    error_ = std::move(message);
    failed_ = true;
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
  // A fault at p_, unless the character it names may go on in the next piece: then the token
  // that starts at `token` is read again once more text has come.
  Step failAtStep(const char* context, const char* token) {
    if (!final_ && static_cast<unsigned char>(*p_) >= 0x80 && end_ - p_ < kSequenceLookahead)
      return suspend(token);
    failAt(context);
    return Step::failed;
  }

  std::size_t maxDepth_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  const char* resume_ = nullptr;
  bool final_ = false;
  State state_ = State::value;
  bool stringIsKey_ = false;
  std::uint64_t stringBytes_ = 0;  // the string's bytes once unescaped
  Kind rootKind_ = Kind::null;
  std::vector<Frame> frames_;
  std::vector<Mark> members_;  // members of the open objects
  std::string keys_;           // their keys, unescaped, for ordering
  memory::ByteBuffer out_;
  std::string carry_;        // text a piece ended inside of, read again with the next
  std::size_t retryAt_ = 0;  // the carried text's size at which it is read again
  bool failed_ = false;
  std::string error_;
  std::string rootKeys_;
  std::vector<JsonObject::Place> rootMembers_;
  // Reused by every object that has to be put in order.
  std::vector<std::size_t> order_, kept_;
  std::vector<Mark> marksInOrder_;
  std::string scratch_;
};

bool StreamReader::Impl::feed(std::string_view piece) {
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
std::string_view StreamReader::Impl::stitch(std::string_view piece) {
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

Expected<Ok, std::string> StreamReader::Impl::finish() {
  if (!failed_)
    run(carry_.data(), carry_.data() + carry_.size(), true);
  carry_.clear();
  if (failed_)
    return unexpected(error_);
  return Ok{};
}

// Reads [p, end) as far as it can be read; returns where the reading must resume with more
// text (end when all was read). At the final piece the text ends at `end`.
const char* StreamReader::Impl::run(const char* p, const char* end, bool final) {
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

StreamReader::Impl::Step StreamReader::Impl::step() {
  if (state_ == State::string)
    return stringContent();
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
      put(':');
      members_.back().valueStart = out_.size();
      state_ = State::value;
      return Step::more;
    case State::afterValue:
      return afterValue();
    case State::done:
      return failAtStep("after top-level value", p_);
    case State::string:
      break;
  }
  return stringContent();
}

StreamReader::Impl::Step StreamReader::Impl::startValue() {
  const char c = *p_;
  if (frames_.empty()) {
    rootKind_ = c == '{'               ? Kind::object
                : c == '['             ? Kind::array
                : c == '"'             ? Kind::string
                : c == 'n'             ? Kind::null
                : c == 't' || c == 'f' ? Kind::boolean
                                       : Kind::number;
  }
  switch (c) {
    case '{':
    case '[':
      if (frames_.size() >= maxDepth_)
        return failStep("exceeded max depth");
      frames_.push_back({c == '{', out_.size(), members_.size(), keys_.size(), 0});
      put(c);
      ++p_;
      state_ = c == '{' ? State::keyOrClose : State::valueOrClose;
      return Step::more;
    case '"':
      put('"');
      ++p_;
      stringIsKey_ = false;
      stringBytes_ = 0;
      state_ = State::string;
      return Step::more;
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

StreamReader::Impl::Step StreamReader::Impl::startKey() {
  if (*p_ != '"')
    return failAtStep("looking for beginning of object key string", p_);
  ++p_;
  members_.push_back({keys_.size(), 0, out_.size(), 0, 0});
  put('"');
  stringIsKey_ = true;
  stringBytes_ = 0;
  state_ = State::string;
  return Step::more;
}

StreamReader::Impl::Step StreamReader::Impl::afterValue() {
  const bool object = frames_.back().object;
  if (*p_ == ',') {
    ++p_;
    put(',');
    state_ = object ? State::key : State::value;
    return Step::more;
  }
  if (*p_ != (object ? '}' : ']'))
    return failAtStep(object ? "after object key:value pair" : "after array element", p_);
  ++p_;
  return closeContainer();
}

StreamReader::Impl::Step StreamReader::Impl::valueDone() {
  if (frames_.empty()) {
    state_ = State::done;
    return Step::more;
  }
  Frame& frame = frames_.back();
  ++frame.count;
  if (frame.object)
    members_.back().end = out_.size();
  state_ = State::afterValue;
  return Step::more;
}

StreamReader::Impl::Step StreamReader::Impl::closeContainer() {
  const Frame frame = frames_.back();
  if (frame.object) {
    if (orderMembers(frame) > kMaxCount)
      return failStep("object too large");
    if (frames_.size() == 1)
      keepRootMembers(frame);
    members_.resize(frame.firstMember);
    keys_.resize(frame.keysStart);
    put('}');
  } else {
    if (frame.count > kMaxCount)
      return failStep("array too long");
    put(']');
  }
  frames_.pop_back();
  return valueDone();
}

StreamReader::Impl::Step StreamReader::Impl::literal(std::string_view word) {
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
  put(word);
  return valueDone();
}

// A number is read whole once its end is in sight: until then it is carried.
StreamReader::Impl::Step StreamReader::Impl::number() {
  const char* start = p_;
  const NumberRead number = json::readNumber(p_, end_);
  if (number.end == end_ && !final_)
    return suspend(start);
  p_ = number.end;
  switch (number.fault) {
    case NumberFault::none: {
      char text[kFloatTextCapacity];
      put(std::string_view(text, static_cast<std::size_t>(writeNumber(text, number.value) - text)));
      return valueDone();
    }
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

// p_ stands inside a string. Plain runs go out as they are; each escape and each non-ASCII
// sequence is read only once all the bytes its reading may look at are here.
StreamReader::Impl::Step StreamReader::Impl::stringContent() {
  for (;;) {
    const char* run = p_;
    p_ = scan::skipPlain<scan::Html::escaped>(p_, end_);
    if (p_ != run)
      putPlain(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_)
      return final_ ? failStep(kEndOfInput) : suspend(p_);
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return closeString();
    }
    if (c < 0x20)
      return failAtStep("in string literal", p_);
    if (c == '\\') {
      if (!final_ && end_ - p_ < kEscapeLookahead)
        return suspend(p_);
      if (!escape())
        return Step::failed;
      continue;
    }
    if (c < 0x80) {  // '<', '>' or '&'
      putCodePoint(c);
      ++p_;
      continue;
    }
    if (!final_ && end_ - p_ < kSequenceLookahead)
      return suspend(p_);
    const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p_, end_ - p_));
    if (decoded.valid)
      putSequence(p_, decoded.size, decoded.codePoint);
    else
      putCodePoint(text::utf8::kReplacement);
    p_ += decoded.size;
  }
}

StreamReader::Impl::Step StreamReader::Impl::closeString() {
  if (stringBytes_ > kMaxCount)
    return failStep("string too long");
  put('"');
  if (!stringIsKey_)
    return valueDone();
  Mark& mark = members_.back();
  mark.keySize = keys_.size() - mark.keyStart;
  state_ = State::colon;
  return Step::more;
}

// p_ stands at a backslash.
bool StreamReader::Impl::escape() {
  ++p_;
  if (p_ == end_)
    return fail(kEndOfInput);
  if (*p_ == 'u')
    return unicodeEscape();
  const char resolved = shortEscape(*p_);
  if (resolved == 0)
    return failAt("in string escape code");
  ++p_;
  putCodePoint(static_cast<unsigned char>(resolved));
  return true;
}

bool StreamReader::Impl::readHex4(const char* at, char32_t& unit) {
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

char32_t StreamReader::Impl::followingEscape() const {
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

// p_ stands at the 'u' of \uXXXX; surrogates pair as the tree reader pairs them.
bool StreamReader::Impl::unicodeEscape() {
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
  putCodePoint(unit);
  return true;
}

// A run that needs no escape in either form.
void StreamReader::Impl::putPlain(const char* bytes, std::size_t size) {
  out_.append(std::string_view(bytes, size));
  stringBytes_ += size;
  if (stringIsKey_)
    keys_.append(bytes, size);
}

void StreamReader::Impl::putCodePoint(char32_t codePoint) {
  const text::utf8::Encoded encoded = text::utf8::encode(codePoint);
  putSequence(encoded.bytes, encoded.size, codePoint);
}

// One character, unescaped, in the writer's form.
void StreamReader::Impl::putSequence(const char* bytes, std::size_t size, char32_t codePoint) {
  stringBytes_ += size;
  if (stringIsKey_)
    keys_.append(bytes, size);
  if (codePoint < 0x80 && scan::kWriteStops[codePoint]) {
    char scratch[6];
    put(asciiEscape(static_cast<unsigned char>(codePoint), scratch));
  } else if (codePoint == 0x2028) {
    put("\\u2028");
  } else if (codePoint == 0x2029) {
    put("\\u2029");
  } else {
    put(std::string_view(bytes, size));
  }
}

// Puts the members of the object closing now in ascending order of their keys, keeping the
// last of equal keys, and leaves their marks in that order; returns how many remain.
std::size_t StreamReader::Impl::orderMembers(const Frame& frame) {
  const std::size_t count = members_.size() - frame.firstMember;
  const Mark* marks = members_.data() + frame.firstMember;
  bool ordered = true;
  for (std::size_t i = 1; i < count && ordered; ++i)
    ordered = keyLess(keyOf(marks[i - 1]), keyOf(marks[i]));
  if (ordered)
    return count;
  order_.resize(count);
  std::iota(order_.begin(), order_.end(), frame.firstMember);
  const auto less = [this](std::size_t a, std::size_t b) {
    return keyLess(keyOf(members_[a]), keyOf(members_[b]));
  };
  if (count <= kInsertionSortLimit) {
    for (std::size_t i = 1; i < count; ++i) {
      const std::size_t moving = order_[i];
      std::size_t j = i;
      for (; j > 0 && less(moving, order_[j - 1]); --j)
        order_[j] = order_[j - 1];
      order_[j] = moving;
    }
  } else {
    std::stable_sort(order_.begin(), order_.end(), less);
  }
  kept_.clear();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && keyOf(members_[order_[i]]) == keyOf(members_[order_[i + 1]]))
      continue;
    kept_.push_back(order_[i]);
  }
  if (count <= kInPlaceOrdering && out_.size() - frame.open > kCopyLimit)
    orderInPlace(frame, kept_);
  else
    orderThroughCopy(frame, kept_);
  marksInOrder_.clear();
  for (const std::size_t index : kept_)
    marksInOrder_.push_back(members_[index]);
  members_.resize(frame.firstMember);
  members_.insert(members_.end(), marksInOrder_.begin(), marksInOrder_.end());
  return kept_.size();
}

// Few members, one of them very large: each is rotated into its place, with the comma after
// it, so nothing is copied aside. Dropped duplicates end up
// behind the last member kept and are cut off.
void StreamReader::Impl::orderInPlace(const Frame& frame, std::vector<std::size_t>& kept) {
  put(',');  // now every member has a comma after it
  char* data = out_.data();
  const auto shift = [](Mark& mark, std::ptrdiff_t by) {
    mark.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.start) + by);
    mark.valueStart = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.valueStart) + by);
    mark.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.end) + by);
  };
  std::size_t next = frame.open + 1;
  for (const std::size_t index : kept) {
    Mark& mark = members_[index];
    const std::size_t start = mark.start;
    const std::size_t size = mark.end + 1 - start;
    if (start != next) {
      std::rotate(data + next, data + start, data + start + size);
      for (std::size_t other = frame.firstMember; other < members_.size(); ++other) {
        Mark& moved = members_[other];
        if (moved.start >= next && moved.start < start)
          shift(moved, static_cast<std::ptrdiff_t>(size));
      }
      shift(mark, -static_cast<std::ptrdiff_t>(start - next));
    }
    next += size;
  }
  out_.truncate(next - 1);
}

// The object's text is rebuilt aside in order and copied back.
void StreamReader::Impl::orderThroughCopy(const Frame& frame, std::vector<std::size_t>& kept) {
  const std::size_t begin = frame.open + 1;
  std::string& ordered = scratch_;
  ordered.clear();
  ordered.reserve(out_.size() - begin);
  for (const std::size_t index : kept) {
    Mark& mark = members_[index];
    if (!ordered.empty())
      ordered.push_back(',');
    const std::size_t start = begin + ordered.size();
    ordered.append(out_.data() + mark.start, mark.end - mark.start);
    mark.valueStart = mark.valueStart - mark.start + start;
    mark.end = mark.end - mark.start + start;
    mark.start = start;
  }
  std::memcpy(out_.data() + begin, ordered.data(), ordered.size());
  out_.truncate(begin + ordered.size());
  if (ordered.capacity() > kCopyLimit)
    std::string().swap(ordered);  // a large object's copy is not kept for the small ones
}

// The top-level object's members, for looking them up once the answer has been read.
void StreamReader::Impl::keepRootMembers(const Frame& frame) {
  rootKeys_.clear();
  rootMembers_.clear();
  for (std::size_t i = frame.firstMember; i < members_.size(); ++i) {
    const Mark& mark = members_[i];
    rootMembers_.push_back({rootKeys_.size(), mark.keySize, mark.valueStart, mark.end});
    rootKeys_.append(keyOf(mark));
  }
}

StreamReader::StreamReader(const ReadOptions& options) : impl_(std::make_unique<Impl>(options)) {}
StreamReader::~StreamReader() = default;

void StreamReader::reserve(std::size_t bytes) {
  impl_->reserve(bytes);
}
bool StreamReader::feed(std::string_view piece) {
  return impl_->feed(piece);
}
Expected<Ok, std::string> StreamReader::finish() {
  return impl_->finish();
}
std::string_view StreamReader::text() const {
  return impl_->text();
}
Expected<JsonObject, std::string> StreamReader::takeObject() {
  const Kind kind = impl_->rootKind();
  if (kind != Kind::object && kind != Kind::null) {
    const char* name = kind == Kind::array    ? "array"
                       : kind == Kind::string ? "string"
                       : kind == Kind::number ? "number"
                                              : "boolean";
    return unexpected("cannot unmarshal " + std::string(name) + " into a JSON object");
  }
  if (kind == Kind::null)
    return JsonObject();
  memory::ByteBuffer text;
  std::string keys;
  std::vector<JsonObject::Place> places;
  impl_->take(text, keys, places);
  return JsonObject(std::move(text), std::move(keys), std::move(places));
}

}  // namespace platform::json
