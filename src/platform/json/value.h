// JSON values: a compact, read-only tree whose storage lives in a Document.
//
// Numbers read from text are doubles; values built for request bodies may also hold 64-bit
// integers. An object keeps its members in ascending byte order of their keys, each key once,
// which is the order every writer needs and makes lookups a binary search.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/memory/byte_buffer.h"

namespace platform::memory {
class Arena;
}

namespace platform::json {

enum class Kind : std::uint8_t {
  null,
  boolean,
  number,  // IEEE 754 double
  string,  // UTF-8 text
  array,
  object,
  integer,          // signed 64-bit, built values only
  unsignedInteger,  // unsigned 64-bit, built values only
};

class Member;

// A JSON value. Small and trivially copyable: strings, elements and members live in the
// Document (or, for strings, in text) that made the value.
class Value {
 public:
  constexpr Value() = default;  // null

  static Value boolean(bool value) { return Value(Kind::boolean, 0, value ? 1 : 0); }
  static Value number(double value) {
    return Value(Kind::number, 0, std::bit_cast<std::uint64_t>(value));
  }
  static Value integer(std::int64_t value) {
    return Value(Kind::integer, 0, static_cast<std::uint64_t>(value));
  }
  static Value unsignedInteger(std::uint64_t value) {
    return Value(Kind::unsignedInteger, 0, value);
  }

  Kind kind() const { return static_cast<Kind>(meta_ >> kKindShift & 0xFF); }
  bool isNull() const { return kind() == Kind::null; }

  // Each accessor requires the matching kind; another kind reads as false, 0 or empty.
  bool asBool() const { return kind() == Kind::boolean && payload_ != 0; }
  double asNumber() const { return kind() == Kind::number ? std::bit_cast<double>(payload_) : 0.0; }
  std::int64_t asInteger() const {
    return kind() == Kind::integer ? static_cast<std::int64_t>(payload_) : 0;
  }
  std::uint64_t asUnsigned() const { return kind() == Kind::unsignedInteger ? payload_ : 0; }
  std::string_view asString() const {
    return kind() == Kind::string ? std::string_view(pointer<char>(), size()) : std::string_view();
  }
  std::span<const Value> elements() const {  // array
    return kind() == Kind::array ? std::span<const Value>(pointer<Value>(), size())
                                 : std::span<const Value>();
  }
  std::span<const Member> members() const;  // object, ascending key order, unique keys

  // The member named `key`, or nullptr when absent or when this is not an object.
  const Value* find(std::string_view key) const;

 private:
  friend class Document;
  friend class TreeBuilder;
  friend class Member;

  // Two plain words rather than a union and small fields, so that a value is made and moved
  // in two registers: piecewise stores read back as one wide load stall the reader.
  // meta_: bits 0-31 size (string bytes, element or member count), 32-39 kind, 40-63 spare
  // (the Member holding the value keeps its key's size there).
  static constexpr int kKindShift = 32;
  static constexpr int kSpareShift = 40;

  constexpr Value(Kind kind, std::uint32_t size, std::uint64_t payload)
      : payload_(payload),
        meta_(std::uint64_t{size} | std::uint64_t{static_cast<std::uint8_t>(kind)} << kKindShift) {}

  static Value stringOf(const char* chars, std::uint32_t size) {
    return Value(Kind::string, size, reinterpret_cast<std::uintptr_t>(chars));
  }
  static Value arrayOf(const Value* elements, std::uint32_t size) {
    return Value(Kind::array, size, reinterpret_cast<std::uintptr_t>(elements));
  }
  static Value objectOf(const Member* members, std::uint32_t size) {
    return Value(Kind::object, size, reinterpret_cast<std::uintptr_t>(members));
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(meta_); }
  template <class T>
  const T* pointer() const {
    return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(payload_));
  }

  std::uint64_t payload_ = 0;  // the bits of the bool, number, integer or pointer
  std::uint64_t meta_ = 0;
};

// One member of an object. Members are 24 bytes, not the 32 of a view and a value, because a
// large answer holds millions of them: the key's size lives in the value's spare bits.
class Member {
 public:
  std::string_view key() const {
    const std::size_t size = value_.meta_ >> Value::kSpareShift;
    return size == kLongKey ? longKey() : std::string_view(keyChars_, size);
  }
  const Value& value() const { return value_; }

 private:
  friend class Document;
  friend class TreeBuilder;

  // Keys of this size or more keep their size in the 8 bytes before their characters.
  static constexpr std::size_t kLongKey = 0xFFFFFF;
  static constexpr std::uint64_t kValueBits = (std::uint64_t{1} << Value::kSpareShift) - 1;

  // `keyChars` must be preceded by the size when `keySize` is kLongKey or more.
  Member(const char* keyChars, std::size_t keySize, Value value)
      : keyChars_(keyChars), value_(value) {
    const std::uint64_t stored = keySize < kLongKey ? keySize : kLongKey;
    value_.meta_ = (value_.meta_ & kValueBits) | stored << Value::kSpareShift;
  }
  void setValue(Value value) {  // keeps the key
    value_.payload_ = value.payload_;
    value_.meta_ = (value_.meta_ & ~kValueBits) | (value.meta_ & kValueBits);
  }
  std::string_view longKey() const;

  const char* keyChars_ = nullptr;
  Value value_;
};

inline std::span<const Member> Value::members() const {
  return kind() == Kind::object ? std::span<const Member>(pointer<Member>(), size())
                                : std::span<const Member>();
}

// A member to build an object from.
struct Field {
  std::string_view key;
  Value value;
};

// Owns the storage of a tree of values: an arena of large blocks, freed together.
class Document {
 public:
  Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  const Value& root() const { return root_; }
  void setRoot(Value root) { root_ = root; }

  // Builders for values made by the program (request bodies), stored in this document.
  Value string(std::string_view text);  // copies the text
  Value stringArray(std::span<const std::string> texts);
  Value array(std::span<const Value> elements);
  Value object(const std::vector<Field>& fields);  // copies keys; sorts; the last duplicate wins

  // Bytes of storage the tree holds besides the text it was read from: elements, members and
  // the strings that needed unescaping.
  std::size_t storageBytes() const;

 private:
  friend class TreeBuilder;
  memory::Arena& arena();  // created on first use, so an empty document allocates nothing

  // A copy of `key` in the arena, preceded by its size when it is a long one.
  const char* storeKey(std::string_view key);

  // Orders `count` members by key bytes and keeps only the last of equal keys; returns how
  // many remain at the front.
  static std::size_t sortMembers(Member* members, std::size_t count);

  std::unique_ptr<memory::Arena> arena_;
  Value root_;
};

struct ReadOptions {
  std::size_t maxDepth = 10000;  // arrays and objects nested deeper make the reading fail
};

// Reads `text` as exactly one JSON value (RFC 8259), with optional white space around it.
// Invalid UTF-8 and unpaired surrogate escapes become U+FFFD; the last duplicate key wins;
// numbers beyond the double range fail. Strings of the result may point into `text`, so the
// caller keeps `text` alive and unchanged while the document lives. On failure returns the
// reader's description of the fault.
Expected<Document, std::string> read(std::string_view text, const ReadOptions& options = {});

// A decoded answer that must be an object: either an object or the null object (from the JSON
// literal null), which has no members. It holds the answer once, as its compact text (what
// write() gives for it); a member is read into a tree only when it is looked up.
class JsonObject {
 public:
  // Where a member of the object lies: its key in the object's key store, its value's compact
  // text in the object's text.
  struct Place {
    std::size_t keyStart, keySize;
    std::size_t valueStart, valueEnd;
  };

  JsonObject();  // the null object
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  bool isNull() const { return null_; }
  // The compact text: "null" for the null object.
  std::string_view text() const;
  // The whole answer as a tree (object or null), read from the text on first use: meant for
  // small answers.
  const Value& value() const;
  // The member named `key`, read from the text on first use, or nullptr when absent. The
  // value lives as long as the object.
  const Value* find(std::string_view key) const;

  // Reads `text` whole; fails for any value but an object or null.
  static Expected<JsonObject, std::string> read(memory::ByteBuffer text);

 private:
  friend class CompactEncoder;
  JsonObject(memory::ByteBuffer text, std::string keys, std::vector<Place> members);

  memory::ByteBuffer text_;
  bool null_ = true;
  std::string keys_;            // the members' keys, one after another
  std::vector<Place> members_;  // ascending key order, unique keys
  // Trees read on demand, one per member looked up, and of the whole answer.
  mutable std::vector<std::unique_ptr<Document>> memberTrees_;
  mutable std::unique_ptr<Document> whole_;
};

}  // namespace platform::json
