// Feeding a text to an incremental reader in pieces, cut at given places.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace norvane::testing
