// What the tree reader makes of a whole text: the answer every way of reading in pieces must
// give.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace norvane::testing {

// The compact text of read()'s tree for `text`, or "error: " and the reader's fault.
inline std::string treeReading(std::string_view text,
                               const platform::json::ReadOptions& options = {}) {
  auto document = platform::json::read(text, options);
  if (!document)
    return "error: " + document.error();
  return platform::json::toText(document->root(), platform::json::Layout::compact);
}

}  // namespace norvane::testing
