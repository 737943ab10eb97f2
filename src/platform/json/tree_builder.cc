// Building trees: the open containers' entries wait on two stacks and move into the document's
// arena, in one block each, when their container closes.
#include "platform/json/tree_builder.h"

#include <cstring>

#include "platform/memory/arena.h"
#include "platform/text/utf8.h"

namespace platform::json {

TreeBuilder::TreeBuilder(Strings strings) : strings_(strings) {}

// A realistic answer's tree is about as large as its text; reserving that up front gives one
// block, and untouched pages cost nothing.
void TreeBuilder::reserve(std::size_t bytes) {
  document_.arena().reserve(bytes + bytes / 4 + 1024);
}

// Puts a finished value where it belongs: the root, the member whose key addKey() pushed last, or
// the end of the innermost open array. In an object the key must therefore come first.
void TreeBuilder::place(Value value) {
  if (frames_.empty())
    document_.setRoot(value);
  else if (frames_.back().object)
    members_.back().setValue(value);
  else
    values_.push_back(value);
}

void TreeBuilder::openObject() {
  frames_.push_back({true, members_.size()});
}

void TreeBuilder::openArray() {
  frames_.push_back({false, values_.size()});
}

// Sizes past 32 bits never get here: the reader refuses them first.
void TreeBuilder::closeArray() {
  const std::size_t start = frames_.back().start;
  // The frame goes before place() runs, so that the finished array lands in its parent and not in
  // itself.
  frames_.pop_back();
  const std::size_t count = values_.size() - start;
  auto* stored = static_cast<Value*>(document_.arena().allocate(sizeof(Value) * count));
  if (count > 0)
    std::memcpy(static_cast<void*>(stored), values_.data() + start, sizeof(Value) * count);
  // Cut back before place(), which may push the array itself at `start`. In [1,[2,3]] the inner
  // array starts at 1 and takes two values; values_ shrinks to one, then grows to two, the outer
  // count.
  values_.resize(start);
  place(Value::arrayOf(stored, static_cast<std::uint32_t>(count)));
}

std::uint64_t TreeBuilder::closeObject() {
  const std::size_t start = frames_.back().start;
  frames_.pop_back();
  // May shrink the object: {"b":1,"a":2,"b":3} leaves a:2 and b:3, so count is 2, and the erase
  // below also removes the leftover entry.
  const std::size_t count = Document::sortMembers(members_.data() + start, members_.size() - start);
  auto* stored = static_cast<Member*>(document_.arena().allocate(sizeof(Member) * count));
  if (count > 0)
    std::memcpy(static_cast<void*>(stored), members_.data() + start, sizeof(Member) * count);
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(start), members_.end());
  place(Value::objectOf(stored, static_cast<std::uint32_t>(count)));
  return count;
}

void TreeBuilder::number(std::string_view, const NumberRead& number) {
  place(Value::number(number.value));
}

void TreeBuilder::addKey(const char* chars, std::size_t size) {
  // Null holds the place until place() sets the value.
  members_.push_back(Member(chars, size, Value()));
}

void TreeBuilder::string(std::string_view run, Role role) {
  const bool borrowed = strings_ == Strings::borrowed;
  if (role == Role::value) {
    place(borrowed ? Value::stringOf(run.data(), static_cast<std::uint32_t>(run.size()))
                   : document_.string(run));
    return;
  }
  // A long key is copied even when borrowed, since longKey() reads its size from the 8 bytes
  // before its characters.
  const bool stored = !borrowed || run.size() >= Member::kLongKey;
  addKey(stored ? document_.storeKey(run) : run.data(), run.size());
}

void TreeBuilder::beginString(Role role) {
  role_ = role;
  parts_.clear();
}

void TreeBuilder::stringCharacter(char32_t codePoint) {
  text::utf8::append(parts_, codePoint);
}

// The next string reuses parts_, so its text is copied into the document even in borrowed mode.
void TreeBuilder::endString() {
  if (role_ == Role::value)
    place(document_.string(parts_));
  else
    addKey(document_.storeKey(parts_), parts_.size());
}

Expected<Document, std::string> read(std::string_view text, const ReadOptions& options) {
  TreeBuilder tree(TreeBuilder::Strings::borrowed);
  tree.reserve(text.size());
  Reader reader(tree, options);
  if (auto done = reader.readWhole(text); !done)
    return unexpected(std::move(done).error());
  return tree.take();
}

// The one instantiation that the header's extern template declaration refers to.
template class Reader<TreeBuilder>;

}  // namespace platform::json
