// JSON values and the document that owns their storage.
#include "platform/json.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/arena.h"

namespace norvane::json {
namespace {

// Builds JSON values inside a Document's arena and turns answer text into an object that owns both
// its bytes and its tree. The Document builders copy text, elements and members into the arena,
// then wrap the stored pointer and a size in a small Value that does not own them. Sizes pass
// through one check that throws instead of truncating to 32 bits. Object building sorts members by
// key bytes and drops duplicates, and the binary search in Value::find relies on that order.
std::uint32_t checkedSize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("JSON value too large");
  return static_cast<std::uint32_t>(size);
}

bool keyLess(const Member& a, const Member& b) {
  return a.key < b.key;  // char_traits<char> compares as unsigned char: byte order
}

// Objects are mostly small, so a plain insertion sort (stable, no allocation) beats the
// general sort below about this size.
constexpr std::size_t kInsertionSortLimit = 24;

void insertionSort(Member* members, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    // An element not less than its predecessor is already in place. The strict comparison also
    // leaves equal keys in arrival order, which sortMembers needs to pick the last one.
    if (!keyLess(members[i], members[i - 1]))
      continue;
    // Held aside while larger keys shift right: for b, d, a the keys d and b each move up one
    // slot, then a lands at index 0.
    Member moving = members[i];
    std::size_t j = i;
    for (; j > 0 && keyLess(moving, members[j - 1]); --j)
      members[j] = members[j - 1];
    members[j] = moving;
  }
}

}  // namespace

Value Value::boolean(bool value) {
  Value v;
  v.kind_ = Kind::boolean;
  v.payload_.boolean_ = value;
  return v;
}

Value Value::number(double value) {
  Value v;
  v.kind_ = Kind::number;
  v.payload_.number_ = value;
  return v;
}

Value Value::integer(std::int64_t value) {
  Value v;
  v.kind_ = Kind::integer;
  v.payload_.integer_ = value;
  return v;
}

Value Value::unsignedInteger(std::uint64_t value) {
  Value v;
  v.kind_ = Kind::unsignedInteger;
  v.payload_.unsigned_ = value;
  return v;
}

Value Value::stringOf(const char* chars, std::uint32_t size) {
  Value v;
  v.kind_ = Kind::string;
  v.size_ = size;
  v.payload_.chars_ = chars;
  return v;
}

Value Value::arrayOf(const Value* elements, std::uint32_t size) {
  Value v;
  v.kind_ = Kind::array;
  v.size_ = size;
  v.payload_.elements_ = elements;
  return v;
}

Value Value::objectOf(const Member* members, std::uint32_t size) {
  Value v;
  v.kind_ = Kind::object;
  v.size_ = size;
  v.payload_.members_ = members;
  return v;
}

const Value* Value::find(std::string_view key) const {
  const std::span<const Member> all = members();
  // A non-object gives an empty span, so the search ends at once with nullptr. lower_bound stops
  // at the first key not less than the wanted one, hence the equality test: seeking b among a and
  // c stops at c.
  const auto it = std::lower_bound(all.begin(), all.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key < k; });
  if (it == all.end() || it->key != key)
    return nullptr;
  return &it->value;
}

// Defaulted here because unique_ptr needs the complete Arena type to destroy it, and the header
// only declares that class.
Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Arena& Document::arena() {
  if (!arena_)
    arena_ = std::make_unique<Arena>();
  return *arena_;
}

std::size_t Document::storageBytes() const {
  return arena_ ? arena_->bytesAllocated() : 0;
}

Value Document::string(std::string_view text) {
  const std::uint32_t size = checkedSize(text.size());
  char* chars = static_cast<char*>(arena().allocate(size));
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (size > 0)
    std::memcpy(chars, text.data(), size);
  return Value::stringOf(chars, size);
}

Value Document::stringArray(std::span<const std::string> texts) {
  std::vector<Value> elements;
  elements.reserve(texts.size());
  for (const std::string& text : texts)
    elements.push_back(string(text));
  return array(elements);
}

Value Document::array(std::span<const Value> elements) {
  const std::uint32_t size = checkedSize(elements.size());
  auto* stored = static_cast<Value*>(arena().allocate(sizeof(Value) * size));
  std::copy(elements.begin(), elements.end(), stored);
  return Value::arrayOf(stored, size);
}

Value Document::object(std::vector<Member> members) {
  // Keys are copied before sorting, so the stored views no longer depend on the caller's text.
  // Keys of duplicates dropped below stay in the arena too.
  for (Member& member : members)
    member.key = string(member.key).asString();
  // Sorting comes before allocating, so the array is sized for the surviving members only.
  const std::uint32_t size = checkedSize(sortMembers(members.data(), members.size()));
  auto* stored = static_cast<Member*>(arena().allocate(sizeof(Member) * size));
  std::copy_n(members.begin(), size, stored);
  return Value::objectOf(stored, size);
}

std::size_t Document::sortMembers(Member* members, std::size_t count) {
  bool ordered = true;  // answers often arrive with their keys already in order
  // The test is strict, so equal neighbours count as unordered and go on to the removal of
  // duplicates below.
  for (std::size_t i = 1; i < count && ordered; ++i)
    ordered = keyLess(members[i - 1], members[i]);
  if (ordered)
    return count;
  if (count <= kInsertionSortLimit)
    insertionSort(members, count);
  else
    std::stable_sort(members, members + count, keyLess);
  // Stable order keeps equal keys in arrival order; the last of each run wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Skipped when the right neighbour has the same key: a=1, a=2, b=3 keeps a=2 and b=3 and
    // returns 2. The write position never passes i, so no unread member is overwritten.
    if (i + 1 < count && members[i].key == members[i + 1].key)
      continue;
    members[kept++] = members[i];
  }
  return kept;
}

JsonObject::JsonObject() = default;

Expected<JsonObject, std::string> JsonObject::read(ByteBuffer text) {
  auto document = json::read(text.view());
  if (!document)
    return unexpected(std::move(document).error());
  const Kind kind = document->root().kind();
  if (kind != Kind::object && kind != Kind::null) {
    const char* name = kind == Kind::array    ? "array"
                       : kind == Kind::string ? "string"
                       : kind == Kind::number ? "number"
                                              : "boolean";
    return unexpected("cannot unmarshal " + std::string(name) + " into a JSON object");
  }
  JsonObject object;
  object.text_ = std::move(text);  // the buffer's bytes stay where they are
  object.document_ = std::move(*document);
  return object;
}

}  // namespace norvane::json
