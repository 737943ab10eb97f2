#include "platform/json/background_reader.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <random>
#include <string>

#include "support/tree_reading.h"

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

using norvane::testing::treeReading;

std::string outcome(Expected<JsonObject, ReadFailure> object) {
  if (object)
    return std::string(object->text());
  if (object.error().kind == ReadFailure::Kind::outOfMemory)
    return "out of memory";
  return "error: " + object.error().description;
}

// The answer in pieces of `size` through a reader on its own thread: the compact text, or the
// fault.
std::string readInPieces(std::string_view text, std::size_t size) {
  BackgroundReader reader(text.size());
  for (std::size_t at = 0; at < text.size(); at += size)
    reader.feed(text.substr(at, size));
  return outcome(reader.finish());
}

TEST(BackgroundReaderTest, ReadsSmallAndLargeAnswersAsTheTreeReaderDoes) {
  for (const int entries : {0, 3, 60'000}) {
    for (const std::string_view tail : {"}", "} x", ""}) {
      const std::string text = answerText(entries, tail);
      const std::string expected = treeReading(text);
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
  EXPECT_EQ(object.error().kind, ReadFailure::Kind::broken);
  EXPECT_EQ(object.error().description, "cannot unmarshal array into a JSON object");
}

// Pieces of random sizes, from a byte to past a block, over an answer several times the blocks
// in flight; in some rounds a byte turns into a fault, in others the reader is dropped part way.
// Run under ThreadSanitizer, this is what shows the hand-over between the threads clean.
TEST(BackgroundReaderTest, HoldsUpUnderRandomPiecesFaultsAndEarlyDrops) {
  const std::string valid = answerText(150'000, "}");
  const std::string expected = treeReading(valid);
  std::mt19937 random(20);
  for (int round = 0; round < 6; ++round) {
    std::string text = valid;
    const bool faulty = round % 3 == 1;
    const bool dropped = round % 3 == 2;
    if (faulty)
      text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] = '\x01';
    const std::size_t dropAt = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
    const std::size_t largest = round % 2 == 0 ? std::size_t{700} << 10 : 300;
    BackgroundReader reader(round % 4 == 0 ? text.size() : 0);
    std::size_t at = 0;
    while (at < text.size() && !(dropped && at >= dropAt)) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, largest)(random);
      ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, size)));
      at += size;
    }
    if (!dropped) {
      EXPECT_EQ(outcome(reader.finish()), faulty ? treeReading(text) : expected) << round;
    }
  }
}

// Memory that runs out is a value from finish(), and feed() asks for no more of the text.
TEST(BackgroundReaderTest, RunningOutOfMemoryIsAFailureNotAnException) {
  const std::string text = answerText(60'000, "}");
  {
    // A size hint no address space holds: the room for the text cannot be made.
    BackgroundReader reader(std::size_t{1} << 50);
    EXPECT_FALSE(reader.feed(text));
    EXPECT_EQ(outcome(reader.finish()), "out of memory");
  }
  {
    // A reading thread that cannot start: no stack of the default size can be mapped.
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_t huge;
    ASSERT_EQ(pthread_attr_init(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    BackgroundReader reader(0);
    const bool fed = reader.feed(text);
    ASSERT_EQ(pthread_setattr_default_np(&defaults), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&defaults);
    EXPECT_FALSE(fed);
    EXPECT_FALSE(reader.feed("more"));
    EXPECT_EQ(outcome(reader.finish()), "out of memory");
  }
}

}  // namespace
}  // namespace platform::json
