// The reader's sink that writes the compact text of what it reads, so that a large answer is
// held once, as the text that will be written, and never as a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/memory/byte_buffer.h"
#include "platform/memory/short_bytes.h"

namespace platform::json {

// Builds the compact text write() gives for the tree of what is read: members in byte order
// of their keys, the last of equal keys kept, numbers and strings in the writer's forms. Keeps
// where the top-level object's members lie, for looking them up afterwards.
class CompactEncoder {
 public:
  static constexpr Runs kRuns = Runs::htmlSafe;

  CompactEncoder();

  // Makes room for a compact text of about `bytes` (a hint, e.g. from Content-Length).
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string_view text() const { return out_.view(); }
  // Once the reader has finished without a fault: the value as an answer object, which takes
  // the text over; fails for any value but an object or null, as JsonObject::read() does.
  Expected<JsonObject, std::string> takeObject();

  void openObject();
  void openArray();
  std::uint64_t closeObject();
  void closeArray();
  void null();
  void boolean(bool value);
  void number(std::string_view text, const NumberRead& number);
  void string(std::string_view run, Role role);
  void beginString(Role role);
  void stringRun(std::string_view run);
  void stringCharacter(char32_t codePoint);
  void endString();

 private:
  struct Frame {
    bool object;
    bool onShape;             // the keys so far are those of the last object at this depth
    std::size_t open;         // offset of the bracket in out_
    std::size_t firstMember;  // on marks_
    std::size_t keysStart;    // on keys_
    std::uint64_t count;      // members or elements so far
  };
  // Where a member lies in out_: its key's quote, its value, past its value. A key that
  // stands unescaped in the text is read there; any other is kept on keys_.
  struct Mark {
    std::size_t keyStart;  // on keys_, or kInText
    std::size_t keySize;
    std::size_t start, valueStart, end;
  };
  // The keys of the last object closed at one depth, and the order they were put in.
  struct Shape {
    std::string keys;
    std::vector<std::size_t> ends;  // of each key on keys
    std::vector<std::size_t> kept;  // members kept, in order of their keys
    bool ordered = false;           // kept is every member in arrival order
    std::string_view key(std::size_t i) const {
      const std::size_t start = i == 0 ? 0 : ends[i - 1];
      return std::string_view(keys.data() + start, ends[i] - start);
    }
    bool is(std::size_t i, std::string_view key) const {
      const std::size_t start = i == 0 ? 0 : ends[i - 1];
      return ends[i] - start == key.size() &&
             memory::sameBytes(keys.data() + start, key.data(), key.size());
    }
  };
  static constexpr std::size_t kInText = ~std::size_t{0};

  // An array's elements are separated here; an object's members by beginKey().
  void beforeValue(Kind kind) {
    if (frames_.empty()) {
      rootKind_ = kind;
      return;
    }
    Frame& frame = frames_.back();
    if (!frame.object && frame.count++ > 0)
      out_.push_back(',');
  }
  void afterValue() {
    if (!frames_.empty() && frames_.back().object)
      marks_.back().end = out_.size();
  }
  char* beginKey(std::size_t room);
  void endKey(std::string_view key);
  void putCharacter(char32_t codePoint);
  std::string_view keyOf(const Mark& mark) const;
  std::size_t orderMembers(const Frame& frame);
  void findOrder(const Frame& frame, Shape& shape);
  void orderInPlace(const Frame& frame, const std::vector<std::size_t>& kept);
  void orderThroughCopy(const Frame& frame, const std::vector<std::size_t>& kept);
  void keepMarksInOrder(const Frame& frame, const std::vector<std::size_t>& kept);
  void keepRootMembers(const Frame& frame);

  memory::ByteBuffer out_;
  Kind rootKind_ = Kind::null;  // of the value read (null before any)
  Role role_ = Role::value;     // of the string in parts
  std::vector<Frame> frames_;
  std::vector<Mark> marks_;    // members of the open objects
  std::string keys_;           // their keys that are not in the text, unescaped
  std::vector<Shape> shapes_;  // by depth
  std::string rootKeys_;
  std::vector<JsonObject::Place> rootMembers_;
  // Reused by every object that has to be put in order.
  std::vector<std::size_t> order_;
  std::vector<Mark> marksInOrder_;
  std::vector<char> scratch_;
};

extern template class Reader<CompactEncoder>;

}  // namespace platform::json
