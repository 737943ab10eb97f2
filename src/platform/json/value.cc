// JSON values and the document that owns their storage.
#include "platform/json/value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/memory/arena.h"

namespace platform::json {

static_assert(sizeof(Value) == 16 && sizeof(Member) == 24, "the tree's size depends on these");

namespace {

std::uint32_t checkedSize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("JSON value too large");
  return static_cast<std::uint32_t>(size);
}

// Byte order of keys. Keys mostly differ in their first byte, so that is tried before the
// general comparison (which, through char_traits<char>, also compares unsigned bytes).
bool keyLess(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

bool memberLess(const Member& a, const Member& b) {
  return keyLess(a.key(), b.key());
}

// Objects are mostly small, so an insertion sort (stable, no allocation) beats the general
// sort below about this size.
constexpr std::size_t kInsertionSortLimit = 24;

// The first eight bytes of a key as a big-endian number, zero-padded. Where the prefixes of
// two keys differ they order the keys as their bytes do, so most comparisons need only them.
std::uint64_t keyPrefix(std::string_view key) {
  std::uint64_t prefix = 0;
  const std::size_t size = std::min<std::size_t>(key.size(), 8);
  for (std::size_t i = 0; i < size; ++i)
    prefix |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
  return prefix;
}

// Sorts a small object through an index of key prefixes, then moves each member once.
void insertionSort(Member* members, std::size_t count) {
  struct Entry {
    std::uint64_t prefix;
    std::size_t index;
  };
  Entry entries[kInsertionSortLimit];
  for (std::size_t i = 0; i < count; ++i)
    entries[i] = {keyPrefix(members[i].key()), i};
  const auto less = [members](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix)
      return a.prefix < b.prefix;
    return keyLess(members[a.index].key(), members[b.index].key());
  };
  for (std::size_t i = 1; i < count; ++i) {
    const Entry moving = entries[i];
    std::size_t j = i;
    for (; j > 0 && less(moving, entries[j - 1]); --j)
      entries[j] = entries[j - 1];
    entries[j] = moving;
  }
  alignas(Member) unsigned char sorted[kInsertionSortLimit * sizeof(Member)];
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(sorted + i * sizeof(Member), members + entries[i].index, sizeof(Member));
  std::memcpy(static_cast<void*>(members), sorted, count * sizeof(Member));
}

}  // namespace

const Value* Value::find(std::string_view key) const {
  const std::span<const Member> all = members();
  const auto it = std::lower_bound(all.begin(), all.end(), key,
                                   [](const Member& m, std::string_view k) { return m.key() < k; });
  if (it == all.end() || it->key() != key)
    return nullptr;
  return &it->value();
}

std::string_view Member::longKey() const {
  std::uint64_t size = 0;
  std::memcpy(&size, keyChars_ - sizeof size, sizeof size);
  return std::string_view(keyChars_, size);
}

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

memory::Arena& Document::arena() {
  if (!arena_)
    arena_ = std::make_unique<memory::Arena>();
  return *arena_;
}

std::size_t Document::storageBytes() const {
  return arena_ ? arena_->bytesAllocated() : 0;
}

Value Document::string(std::string_view text) {
  const std::uint32_t size = checkedSize(text.size());
  char* chars = static_cast<char*>(arena().allocate(size));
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
  std::uninitialized_copy(elements.begin(), elements.end(), stored);
  return Value::arrayOf(stored, size);
}

const char* Document::storeKey(std::string_view key) {
  const std::size_t prefix = key.size() >= Member::kLongKey ? sizeof(std::uint64_t) : 0;
  char* stored = static_cast<char*>(arena().allocate(prefix + key.size()));
  if (prefix > 0) {
    const std::uint64_t size = key.size();
    std::memcpy(stored, &size, sizeof size);
  }
  if (!key.empty())
    std::memcpy(stored + prefix, key.data(), key.size());
  return stored + prefix;
}

Value Document::object(const std::vector<Field>& fields) {
  std::vector<Member> members;
  members.reserve(fields.size());
  for (const Field& field : fields)
    members.push_back(Member(storeKey(field.key), field.key.size(), field.value));
  const std::uint32_t size = checkedSize(sortMembers(members.data(), members.size()));
  auto* stored = static_cast<Member*>(arena().allocate(sizeof(Member) * size));
  std::uninitialized_copy_n(members.begin(), size, stored);
  return Value::objectOf(stored, size);
}

std::size_t Document::sortMembers(Member* members, std::size_t count) {
  bool ordered = true;  // answers often arrive with their keys already in order
  for (std::size_t i = 1; i < count && ordered; ++i)
    ordered = memberLess(members[i - 1], members[i]);
  if (ordered)
    return count;
  if (count <= kInsertionSortLimit)
    insertionSort(members, count);
  else
    std::stable_sort(members, members + count, memberLess);
  // Stable order keeps equal keys in arrival order; the last of each run wins.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count && members[i].key() == members[i + 1].key())
      continue;
    members[kept++] = members[i];
  }
  return kept;
}

}  // namespace platform::json
