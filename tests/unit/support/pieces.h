// Feeding a text to an incremental reader in pieces, cut at given places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"
#include "platform/json/tree_builder.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace norvane::testing {

// Feeds `text` to `reader` (anything with feed() and finish()) cut at `cuts`, ascending
// offsets; returns "error: " and the fault, or nothing when the text was read.
template <class Reader>
std::string feedPieces(Reader& reader, std::string_view text,
                       const std::vector<std::size_t>& cuts) {
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    reader.feed(text.substr(from, cut - from));
    from = cut;
  }
  reader.feed(text.substr(from));
  auto done = reader.finish();
  return done ? "" : "error: " + done.error();
}

inline std::string compactOf(platform::json::TreeBuilder& tree) {
  return platform::json::toText(tree.take().root(), platform::json::Layout::compact);
}
inline std::string compactOf(const platform::json::CompactEncoder& encoder) {
  return std::string(encoder.text());
}

// What the JSON reader driving a `Sink` makes of `text` cut at `cuts`: the compact text, or
// "error: " and the fault.
template <class Sink>
std::string through(std::string_view text, const std::vector<std::size_t>& cuts,
                    const platform::json::ReadOptions& options = {}) {
  Sink sink;
  platform::json::Reader reader(sink, options);
  if (std::string fault = feedPieces(reader, text, cuts); !fault.empty())
    return fault;
  return compactOf(sink);
}

}  // namespace norvane::testing
