// Writing the compact text as the reader goes. Each object's members are written as they come;
// when the object closes they are put in order of their keys. Answers repeat a few shapes (a
// log entry has the same keys as the one before), so the order found for an object is kept for
// the next one at its depth that has the same keys.
#include "platform/json/compact_encoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/json/scan.h"
#include "platform/json/writer.h"
#include "platform/memory/short_bytes.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// Objects are put in order through a copy of their text, kept for the next one; only a large
// object with few members (an answer's one big array among a few small members) is put in
// order in place, so that its text is not held twice.
constexpr std::size_t kCopyLimit = std::size_t{1} << 20;
constexpr std::size_t kInPlaceOrdering = 8;
// Member lists up to this size are sorted by insertion, which needs no buffer.
constexpr std::size_t kInsertionSortLimit = 24;

// Byte order of keys; most differ in their first byte, which is tried before the general
// comparison (which, through char_traits<char>, also compares unsigned bytes).
bool keyLess(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

}  // namespace

CompactEncoder::CompactEncoder() = default;

Expected<JsonObject, std::string> CompactEncoder::takeObject() {
  if (rootKind_ == Kind::null)
    return JsonObject();
  if (rootKind_ != Kind::object) {
    const char* name = rootKind_ == Kind::array    ? "array"
                       : rootKind_ == Kind::string ? "string"
                       : rootKind_ == Kind::number ? "number"
                                                   : "boolean";
    return unexpected("cannot unmarshal " + std::string(name) + " into a JSON object");
  }
  return JsonObject(std::move(out_), std::move(rootKeys_), std::move(rootMembers_));
}

void CompactEncoder::openObject() {
  beforeValue(Kind::object);
  const std::size_t depth = frames_.size();
  const bool onShape = depth < shapes_.size() && !shapes_[depth].ends.empty();
  frames_.push_back({true, onShape, out_.size(), marks_.size(), keys_.size(), 0});
  out_.push_back('{');
}

void CompactEncoder::openArray() {
  beforeValue(Kind::array);
  frames_.push_back({false, false, out_.size(), marks_.size(), keys_.size(), 0});
  out_.push_back('[');
}

std::uint64_t CompactEncoder::closeObject() {
  const Frame frame = frames_.back();
  const std::size_t kept = orderMembers(frame);
  if (frames_.size() == 1)
    keepRootMembers(frame);
  marks_.resize(frame.firstMember);
  keys_.resize(frame.keysStart);
  out_.push_back('}');
  frames_.pop_back();
  afterValue();
  return kept;
}

void CompactEncoder::closeArray() {
  out_.push_back(']');
  frames_.pop_back();
  afterValue();
}

void CompactEncoder::null() {
  beforeValue(Kind::null);
  out_.append("null");
  afterValue();
}

void CompactEncoder::boolean(bool value) {
  beforeValue(Kind::boolean);
  out_.append(value ? std::string_view("true") : std::string_view("false"));
  afterValue();
}

void CompactEncoder::number(std::string_view text, const NumberRead& number) {
  beforeValue(Kind::number);
  if (writesAsItStands(text, number)) {
    out_.append(text);
  } else {
    char written[kFloatTextCapacity];
    out_.append(std::string_view(
        written, static_cast<std::size_t>(writeNumber(written, number.value) - written)));
  }
  afterValue();
}

// The reader's hot path: made inline in its token loop.
[[gnu::always_inline]] inline void CompactEncoder::string(std::string_view run, Role role) {
  if (role == Role::key) {
    char* at = beginKey(run.size() + 2);
    memory::copyBytes(at, run.data(), run.size());
    at[run.size()] = '"';
    at[run.size() + 1] = ':';
    endKey(run);
    return;
  }
  beforeValue(Kind::string);
  char* at = out_.extend(run.size() + 2);
  at[0] = '"';
  memory::copyBytes(at + 1, run.data(), run.size());
  at[run.size() + 1] = '"';
  afterValue();
}

void CompactEncoder::beginString(Role role) {
  role_ = role;
  if (role == Role::key) {
    beginKey(0);
    marks_.back().keyStart = keys_.size();
  } else {
    beforeValue(Kind::string);
    out_.push_back('"');
  }
}

void CompactEncoder::stringRun(std::string_view run) {
  out_.append(run);
  if (role_ == Role::key)
    keys_.append(run);
}

void CompactEncoder::stringCharacter(char32_t codePoint) {
  putCharacter(codePoint);
  if (role_ == Role::key)
    text::utf8::append(keys_, codePoint);
}

void CompactEncoder::endString() {
  if (role_ == Role::key) {
    out_.append("\":");
    endKey(std::string_view(keys_).substr(marks_.back().keyStart));
    return;
  }
  out_.push_back('"');
  afterValue();
}

// Writes the comma and the quote before a key; returns where `room` more bytes are made for
// its text.
[[gnu::always_inline]] inline char* CompactEncoder::beginKey(std::size_t room) {
  Frame& frame = frames_.back();
  const bool comma = frame.count++ > 0;
  char* at = out_.extend(room + 1 + (comma ? 1 : 0));
  if (comma)
    *at++ = ',';
  *at = '"';
  marks_.push_back({kInText, 0, static_cast<std::size_t>(at - out_.data()), 0, 0});
  return at + 1;
}

// `key` is the key unescaped, whose text and colon are written. While the keys so far match
// the last object's at this depth, its order may serve again.
[[gnu::always_inline]] inline void CompactEncoder::endKey(std::string_view key) {
  Mark& mark = marks_.back();
  mark.keySize = key.size();
  mark.valueStart = out_.size();
  Frame& frame = frames_.back();
  if (frame.onShape) {
    const Shape& shape = shapes_[frames_.size() - 1];
    const std::size_t index = frame.count - 1;
    frame.onShape = index < shape.ends.size() && shape.is(index, key);
  }
}

// One character, unescaped, in the writer's form.
void CompactEncoder::putCharacter(char32_t codePoint) {
  if (codePoint < 0x80 && scan::kWriteStops[codePoint]) {
    char scratch[6];
    out_.append(asciiEscape(static_cast<unsigned char>(codePoint), scratch));
  } else if (codePoint == 0x2028) {
    out_.append("\\u2028");
  } else if (codePoint == 0x2029) {
    out_.append("\\u2029");
  } else {
    out_.append(text::utf8::encode(codePoint).view());
  }
}

std::string_view CompactEncoder::keyOf(const Mark& mark) const {
  if (mark.keyStart == kInText)
    return std::string_view(out_.data() + mark.start + 1, mark.keySize);
  return std::string_view(keys_).substr(mark.keyStart, mark.keySize);
}

// Puts the members of the object closing now in ascending order of their keys, keeping the
// last of equal keys; returns how many remain. The top-level object's marks are left in that
// order, at their new places.
std::size_t CompactEncoder::orderMembers(const Frame& frame) {
  const std::size_t count = marks_.size() - frame.firstMember;
  if (count < 2)
    return count;
  const std::size_t depth = frames_.size() - 1;
  if (shapes_.size() <= depth)
    shapes_.resize(depth + 1);
  Shape& shape = shapes_[depth];
  if (!frame.onShape || count != shape.ends.size())
    findOrder(frame, shape);
  if (shape.ordered)
    return count;
  if (count <= kInPlaceOrdering && out_.size() - frame.open > kCopyLimit)
    orderInPlace(frame, shape.kept);
  else
    orderThroughCopy(frame, shape.kept);
  if (frames_.size() == 1)
    keepMarksInOrder(frame, shape.kept);
  return shape.kept.size();
}

// Sorts the object's members by key and remembers its keys and the order as the shape of its
// depth.
void CompactEncoder::findOrder(const Frame& frame, Shape& shape) {
  const std::size_t count = marks_.size() - frame.firstMember;
  const Mark* marks = marks_.data() + frame.firstMember;
  shape.keys.clear();
  shape.ends.clear();
  for (std::size_t i = 0; i < count; ++i) {
    shape.keys.append(keyOf(marks[i]));
    shape.ends.push_back(shape.keys.size());
  }
  shape.ordered = true;
  for (std::size_t i = 1; i < count && shape.ordered; ++i)
    shape.ordered = keyLess(shape.key(i - 1), shape.key(i));
  if (shape.ordered)
    return;
  order_.resize(count);
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  const auto less = [&shape](std::size_t a, std::size_t b) {
    return keyLess(shape.key(a), shape.key(b));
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
  // Stable order keeps equal keys in arrival order; the last of each run wins.
  shape.kept.clear();
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && shape.key(order_[i]) == shape.key(order_[i + 1]))
      continue;
    shape.kept.push_back(order_[i]);
  }
}

// Few members, one of them very large: each is rotated into its place, with the comma after
// it, so nothing is copied aside. Dropped duplicates end up behind the last member kept and
// are cut off.
void CompactEncoder::orderInPlace(const Frame& frame, const std::vector<std::size_t>& kept) {
  out_.push_back(',');  // now every member has a comma after it
  char* data = out_.data();
  const auto shift = [](Mark& mark, std::ptrdiff_t by) {
    mark.start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.start) + by);
    mark.valueStart = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.valueStart) + by);
    mark.end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mark.end) + by);
  };
  std::size_t next = frame.open + 1;
  for (const std::size_t index : kept) {
    Mark& mark = marks_[frame.firstMember + index];
    const std::size_t start = mark.start;
    const std::size_t size = mark.end + 1 - start;
    if (start != next) {
      std::rotate(data + next, data + start, data + start + size);
      for (std::size_t other = frame.firstMember; other < marks_.size(); ++other) {
        Mark& moved = marks_[other];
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
void CompactEncoder::orderThroughCopy(const Frame& frame, const std::vector<std::size_t>& kept) {
  const std::size_t begin = frame.open + 1;
  if (scratch_.size() < out_.size() - begin)
    scratch_.resize(out_.size() - begin);
  char* ordered = scratch_.data();
  std::size_t size = 0;
  for (const std::size_t index : kept) {
    Mark& mark = marks_[frame.firstMember + index];
    if (size > 0)
      ordered[size++] = ',';
    const std::size_t length = mark.end - mark.start;
    memory::copyBytes(ordered + size, out_.data() + mark.start, length);
    const std::size_t start = begin + size;
    mark.valueStart = mark.valueStart - mark.start + start;
    mark.end = start + length;
    mark.start = start;
    size += length;
  }
  std::memcpy(out_.data() + begin, ordered, size);
  out_.truncate(begin + size);
  if (scratch_.size() > kCopyLimit)
    std::vector<char>().swap(scratch_);  // a large object's copy is not kept for the small ones
}

void CompactEncoder::keepMarksInOrder(const Frame& frame, const std::vector<std::size_t>& kept) {
  marksInOrder_.clear();
  for (const std::size_t index : kept)
    marksInOrder_.push_back(marks_[frame.firstMember + index]);
  marks_.resize(frame.firstMember);
  marks_.insert(marks_.end(), marksInOrder_.begin(), marksInOrder_.end());
}

// The top-level object's members, for looking them up once the answer has been read.
void CompactEncoder::keepRootMembers(const Frame& frame) {
  rootKeys_.clear();
  rootMembers_.clear();
  for (std::size_t i = frame.firstMember; i < marks_.size(); ++i) {
    const Mark& mark = marks_[i];
    rootMembers_.push_back({rootKeys_.size(), mark.keySize, mark.valueStart, mark.end});
    rootKeys_.append(keyOf(mark));
  }
}

template class Reader<CompactEncoder>;

}  // namespace platform::json
