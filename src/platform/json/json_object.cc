// Answer objects held as their compact text, with members read into trees only on demand.
#include <algorithm>

#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace platform::json {

JsonObject::JsonObject() = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

JsonObject::JsonObject(memory::ByteBuffer text, std::string keys, std::vector<Place> members)
    : text_(std::move(text)),
      null_(false),
      keys_(std::move(keys)),
      members_(std::move(members)),
      memberTrees_(members_.size()) {}

std::string_view JsonObject::text() const {
  return null_ ? std::string_view("null") : text_.view();
}

// The compact text is the writer's own, so it always reads; a failure here would be a fault of
// the program, and reads as null rather than as a crash.
const Value& JsonObject::value() const {
  static const Value kNull;
  if (null_)
    return kNull;
  if (!whole_) {
    auto document = json::read(text());
    whole_ = std::make_unique<Document>(document ? std::move(*document) : Document());
  }
  return whole_->root();
}

const Value* JsonObject::find(std::string_view key) const {
  const auto keyOf = [this](const Place& place) {
    return std::string_view(keys_).substr(place.keyStart, place.keySize);
  };
  const auto found = std::lower_bound(
      members_.begin(), members_.end(), key,
      [&](const Place& place, std::string_view wanted) { return keyOf(place) < wanted; });
  if (found == members_.end() || keyOf(*found) != key)
    return nullptr;
  auto& tree = memberTrees_[static_cast<std::size_t>(found - members_.begin())];
  if (!tree) {
    const std::string_view valueText =
        text_.view().substr(found->valueStart, found->valueEnd - found->valueStart);
    auto document = json::read(valueText);
    tree = std::make_unique<Document>(document ? std::move(*document) : Document());
  }
  return &tree->root();
}

Expected<JsonObject, std::string> JsonObject::read(memory::ByteBuffer text) {
  CompactEncoder encoder;
  encoder.reserve(text.size());
  Reader reader(encoder);
  reader.feed(text.view());
  if (auto done = reader.finish(); !done)
    return unexpected(std::move(done).error());
  return encoder.takeObject();
}

}  // namespace platform::json
