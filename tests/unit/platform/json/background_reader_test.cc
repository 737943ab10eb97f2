/*
 * Checks that a JSON answer fed in pieces to a reader on its own thread gives the same compact
 * text, or the same error, as reading it whole. The pieces are fed in order and finish then hands
 * over the object or the fault; one test leaves finish out.
 */
#include "platform/json/background_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json/writer.h"

namespace platform::json {
namespace {

// The closing brace is left to the tail, so "}" completes the answer, "} x" adds text after it and
// an empty tail cuts it short.
std::string answerText(int entries, std::string_view tail) {
  std::string text = R"({"logs": [)";
  for (int i = 0; i < entries; ++i)
    text += (i > 0 ? ", " : "") + (R"({"n": )" + std::to_string(i) + R"(, "m": "\u00e9x"})");
  return text + R"(], "count": )" + std::to_string(entries) + std::string(tail);
}

// The answer in pieces of `size` through a reader on its own thread: the compact text, or the
// fault.
std::string readInPieces(std::string_view text, std::size_t size) {
  BackgroundReader reader(text.size());
  for (std::size_t at = 0; at < text.size(); at += size)
    reader.feed(text.substr(at, size));
  auto object = reader.finish();
  return object ? std::string(object->text()) : "error: " + object.error();
}

TEST(BackgroundReaderTest, ReadsSmallAndLargeAnswersAsTheTreeReaderDoes) {
  for (const int entries : {0, 3, 60'000}) {
    for (const std::string_view tail : {"}", "} x", ""}) {
      const std::string text = answerText(entries, tail);
      auto tree = read(text);
      const std::string expected =
          tree ? toText(tree->root(), Layout::compact) : "error: " + tree.error();
      // With 60,000 entries the text is about 1.8 MB, so the larger size splits it in two and the
      // smaller into over a hundred pieces.
      for (const std::size_t size : {std::size_t{16384}, std::size_t{1000003}})
        EXPECT_EQ(readInPieces(text, size), expected) << entries << tail;
    }
  }
}

TEST(BackgroundReaderTest, StopsItsThreadWhenAbandoned) {
  const std::string text = answerText(60'000, "}");
  BackgroundReader reader(0);
  // Half an answer is fed and finish is never called, so the reader's destructor has to end the
  // work.
  reader.feed(text.substr(0, text.size() / 2));
}

TEST(BackgroundReaderTest, RefusesAnswersThatAreNoObject) {
  BackgroundReader reader(0);
  reader.feed("[1]");
  auto object = reader.finish();
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error(), "cannot unmarshal array into a JSON object");
}

}  // namespace
}  // namespace platform::json
