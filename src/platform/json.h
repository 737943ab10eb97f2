// JSON values: a compact, read-only tree whose storage lives in a Document.
//
// Numbers read from text are doubles; values built for request bodies may also hold 64-bit
// integers. An object keeps its members in ascending byte order of their keys, each key once,
// which is the order every writer needs and makes lookups a binary search.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/expected.h"

namespace norvane {
class Arena;
}

namespace norvane::json {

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

struct Member;

// A JSON value. Small and trivially copyable: strings, elements and members live in the
// Document (or, for strings, in text) that made the value.
class Value {
 public:
  constexpr Value() = default;  // null

  static Value boolean(bool value);
  static Value number(double value);
  static Value integer(std::int64_t value);
  static Value unsignedInteger(std::uint64_t value);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::null; }

  // Each accessor requires the matching kind; another kind reads as false, 0 or empty.
  bool asBool() const { return kind_ == Kind::boolean && payload_.boolean_; }
  double asNumber() const { return kind_ == Kind::number ? payload_.number_ : 0; }
  std::int64_t asInteger() const { return kind_ == Kind::integer ? payload_.integer_ : 0; }
  std::uint64_t asUnsigned() const {
    return kind_ == Kind::unsignedInteger ? payload_.unsigned_ : 0;
  }
  std::string_view asString() const {
    return kind_ == Kind::string ? std::string_view(payload_.chars_, size_) : std::string_view();
  }
  std::span<const Value> elements() const {  // array
    return kind_ == Kind::array ? std::span<const Value>(payload_.elements_, size_)
                                : std::span<const Value>();
  }
  std::span<const Member> members() const;  // object, ascending key order, unique keys

  // The member named `key`, or nullptr when absent or when this is not an object.
  const Value* find(std::string_view key) const;

 private:
  friend class Document;
  friend class Reader;

  static Value stringOf(const char* chars, std::uint32_t size);
  static Value arrayOf(const Value* elements, std::uint32_t size);
  static Value objectOf(const Member* members, std::uint32_t size);

  Kind kind_ = Kind::null;
  std::uint32_t size_ = 0;  // string length in bytes, element or member count
  union {
    bool boolean_;
    double number_;
    std::int64_t integer_;
    std::uint64_t unsigned_;
    const char* chars_;
    const Value* elements_;
    const Member* members_;
  } payload_{};
};

struct Member {
  std::string_view key;
  Value value;
};

inline std::span<const Member> Value::members() const {
  return kind_ == Kind::object ? std::span<const Member>(payload_.members_, size_)
                               : std::span<const Member>();
}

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
  Value object(std::vector<Member> members);  // copies keys; sorts; the last duplicate wins

  // Bytes of storage the tree holds besides the text it was read from: elements, members and
  // the strings that needed unescaping.
  std::size_t storageBytes() const;

 private:
  friend class Reader;
  Arena& arena();  // created on first use, so an empty document allocates nothing

  // Orders `count` members by key bytes and keeps only the last of equal keys; returns how
  // many remain at the front.
  static std::size_t sortMembers(Member* members, std::size_t count);

  std::unique_ptr<Arena> arena_;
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
// literal null), which has no members. Owns both the answer text and the tree.
class JsonObject {
 public:
  JsonObject();  // the null object
  bool isNull() const { return value().isNull(); }
  const Value& value() const { return document_.root(); }  // object or null
  const Value* find(std::string_view key) const { return value().find(key); }

  // Reads `text`, which the object then owns; fails for any value but an object or null.
  static Expected<JsonObject, std::string> read(ByteBuffer text);

 private:
  ByteBuffer text_;
  Document document_;
};

}  // namespace norvane::json
