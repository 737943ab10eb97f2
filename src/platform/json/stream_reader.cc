// Answers read in pieces: the reader drives the compact encoder.
#include "platform/json/stream_reader.h"

#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"

namespace platform::json {

class StreamReader::Impl {
 public:
  explicit Impl(const ReadOptions& options) : reader(encoder, options) {}

  // Declared before the reader, whose constructor takes it: members are built in this order and
  // destroyed in reverse.
  CompactEncoder encoder;
  Reader<CompactEncoder> reader;
};

StreamReader::StreamReader(const ReadOptions& options) : impl_(std::make_unique<Impl>(options)) {}
// Defined here, where Impl is complete, because unique_ptr needs the whole type to delete it.
StreamReader::~StreamReader() = default;

void StreamReader::reserve(std::size_t bytes) {
  impl_->encoder.reserve(bytes);
}
bool StreamReader::feed(std::string_view piece) {
  return impl_->reader.feed(piece);
}
Expected<Ok, std::string> StreamReader::finish() {
  return impl_->reader.finish();
}
std::string_view StreamReader::text() const {
  return impl_->encoder.text();
}

Expected<JsonObject, std::string> StreamReader::takeObject() {
  const Kind kind = impl_->encoder.rootKind();
  if (kind != Kind::object && kind != Kind::null) {
    // Object and null are already ruled out and the integer kinds occur in built values only, so
    // what remains is a boolean.
    const char* name = kind == Kind::array    ? "array"
                       : kind == Kind::string ? "string"
                       : kind == Kind::number ? "number"
                                              : "boolean";
    return unexpected("cannot unmarshal " + std::string(name) + " into a JSON object");
  }
  if (kind == Kind::null)
    return JsonObject();
  // Places hold offsets into the text and keys, not pointers, so they stay valid when both move
  // into the object.
  memory::ByteBuffer text;
  std::string keys;
  std::vector<JsonObject::Place> places;
  impl_->encoder.take(text, keys, places);
  return JsonObject(std::move(text), std::move(keys), std::move(places));
}

}  // namespace platform::json
