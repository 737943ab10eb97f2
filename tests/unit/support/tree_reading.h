// What the tree reader makes of a whole text: the answer every way of reading in pieces must
// give.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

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

// read()'s document for `text`; when the text does not read, the test fails and the document
// is empty.
inline platform::json::Document readOrDie(std::string_view text) {
  auto document = platform::json::read(text);
  EXPECT_TRUE(document) << text;
  return document ? std::move(*document) : platform::json::Document();
}

}  // namespace norvane::testing
