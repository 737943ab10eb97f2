#include "platform/json/compact_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "support/pieces.h"
#include "support/tree_reading.h"

namespace platform::json {
namespace {

using norvane::testing::through;
using norvane::testing::treeReading;

std::string inPieces(std::string_view text, std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = size; cut < text.size(); cut += size)
    cuts.push_back(cut);
  return through<CompactEncoder>(text, cuts);
}

// Every kind of token, valid and broken, each where a cut can fall inside it.
const std::string kSamples[] = {
    "null",
    " \t\r\n true \n",
    "false",
    R"({"b":1,"a":{"d":[],"c":{}}})",
    R"({"k":1,"k":2,"a":0,"k":3})",
    R"({"z":0,"y":{"q":1,"q":[true]}})",
    "{\"\xC3\xA9\":1,\"z\":2,\"\":3,\"<\":4,\"A\":5}",
    R"({"abcdefghZ":1,"abcdefghA":2,"abcdefgh":3,"abcdefg\u0000":4,"abcdefgh":5})",
    R"( { "a" : [ 1 , 2 ] } )",
    R"(["a\"b\\c\/d", "\b\f\n\r\t", "\u0041\u00e9\u2192\u2028\u2029", "\u0000\u001b"])",
    R"(["\ud83d\ude00", "\uD83D\uDE00", "\ud83dx", "\ude00\ud83d", "\ud83d\ud83d\ude00"])",
    R"(["\ud83d\u0041", "<b>&</b>", "\ud83d\\"])",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one sample, cut so "\xFF" ends there
    "[\"caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x98\x80\", \"a\xFF"
    "b\", \"\xE2\x82\", \"\xED\xA0\x80\", \"\xC0\xAF\\n\", \"\x7F\", \"\xE2\x80\xA8\"]",
    "[0, -0, 1.0, 2.50, 1E2, 1000000, 0.000001, 1.5e-7, 1e21, 12345678901234567890, 1e-400]",
    "[-12.5e+3, 0.1, 123456789012345678901234567890.5]",
    "",
    "[1,",
    R"({"a")",
    R"("abc)",
    R"("\u12)",
    "tru",
    "-",
    "x",
    "\xC2\xA0"
    "1",
    "\xE2\x82\xAC",
    "[1,]",
    "1 2",
    "{} x",
    "{}\xE2\x82\xAC",
    "[1\xF0\x9F\x98\x80]",
    "01",
    "[1 2]",
    "[1}",
    R"({"a":1 "b":2})",
    R"({"a" 1})",
    "{\"a\"\xC3\xA9:1}",
    "{a:1}",
    R"({"a":1,})",
    "-a",
    "-\xC3\xA9",
    "1.",
    "1.e5",
    "1e+",
    "1ex",
    "nul",
    "nuLL",
    "nu\xC3\xA9",
    "fals3",
    "\"a\nb\"",
    R"("\x")",
    "\"\\\xC3\xA9\"",
    R"("\U0041")",
    R"("\u00g0")",
    "\"\\u00\xC3\xA9\"",
    "1e309",
    "[1e999]",
    "1000000000000000000000000000000000000000000e99999999999999999999",
    "[\"\xE2\x82",
    "\"\xF0\x9F\x98",
};

TEST(CompactEncoderTest, ReadsEveryCutAsTheWholeText) {
  for (const std::string& text : kSamples) {
    const std::string expected = treeReading(text);
    EXPECT_EQ(through<CompactEncoder>(text, {}), expected) << text;
    EXPECT_EQ(inPieces(text, 1), expected) << text;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      for (std::size_t j = i; j <= text.size(); ++j)
        ASSERT_EQ(through<CompactEncoder>(text, {i, j}), expected)
            << text << " cut at " << i << ", " << j;
    }
  }
}

TEST(CompactEncoderTest, CarriesLongTokensAcrossManyPieces) {
  const std::string digits(100'000, '7');
  const std::string plain(300'000, 'p');
  const std::string escaped = [] {
    std::string text;
    for (int i = 0; i < 20'000; ++i)
      text += "\\u00e9\\n\xE2\x82\xAC<";
    return text;
  }();
  for (const std::string& text :
       {"[" + digits + "]", "[0." + digits + "e-99999]", "[\"" + plain + "\"]",
        "{\"" + escaped + "\":\"" + escaped + "\"}", "[\"" + escaped + "\\x\"]"}) {
    const std::string expected = treeReading(text);
    for (const std::size_t size : {std::size_t{1} << 16, std::size_t{4093}, std::size_t{7}})
      EXPECT_EQ(inPieces(text, size), expected) << text.substr(0, 40) << " in pieces of " << size;
  }
}

// A large answer, as the service sends it, made from `entries` log entries.
std::string logsAnswer(int entries, std::string_view tail) {
  std::string text =
      R"({"count": )" + std::to_string(entries) + R"(, "customer_id": "c-1", "logs": [)";
  for (int i = 0; i < entries; ++i) {
    text += i > 0 ? ", " : "";
    text += R"({"ts": 1700000000.)" + std::to_string(i % 1000) + R"(, "msg": "entry \u00e9 )" +
            std::to_string(i) + R"(", "level": "info"})";
  }
  return text + std::string(tail);
}

TEST(CompactEncoderTest, AnAnswerBrokenAtItsLastByteFailsAsTheWholeText) {
  for (const std::string_view tail : {"]}", "]}x", "]", "] ", "]}}", "],}", "]}\xC3"}) {
    const std::string text = logsAnswer(20'000, tail);
    const std::string expected = treeReading(text);
    EXPECT_EQ(inPieces(text, std::size_t{1} << 16), expected) << tail;
    EXPECT_EQ(through<CompactEncoder>(text, {text.size() - 1}), expected) << tail;
  }
  EXPECT_EQ(inPieces(logsAnswer(10, "]}x"), 64),
            "error: invalid character 'x' after top-level value");
}

TEST(CompactEncoderTest, DropsADuplicatesHugeFirstValue) {
  std::string huge = "[";
  for (int i = 0; i < 200'000; ++i)
    huge += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\"";
  huge += "]";
  std::string many;
  for (int i = 0; i < 20; ++i)
    many += ",\"m" + std::to_string(50 - i) + "\":" + std::to_string(i);
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"logs":)" + huge + R"(,"count":1,"logs":[]})", R"({"count":1,"logs":[]})"},
      {R"({"logs":[],"count":1,"logs":)" + huge + "}", R"({"count":1,"logs":)" + huge + "}"},
      {R"({"z":{"logs":)" + huge + R"(},"logs":)" + huge + many + R"(,"logs":0})", ""},
  };
  cases[2].out = treeReading(cases[2].in);
  for (const auto& c : cases) {
    EXPECT_EQ(inPieces(c.in, std::size_t{1} << 16), c.out) << c.in.substr(0, 40);
    EXPECT_EQ(treeReading(c.in), c.out) << c.in.substr(0, 40);
  }
}

TEST(CompactEncoderTest, RefusesNestingPastTheLimit) {
  const std::string text = std::string(5, '[') + std::string(5, ']');
  EXPECT_EQ(through<CompactEncoder>(text, {2, 7}, ReadOptions{5}), "[[[[[]]]]]");
  EXPECT_EQ(through<CompactEncoder>(text, {2, 7}, ReadOptions{4}), "error: exceeded max depth");
}

TEST(CompactEncoderTest, AnswerObjectLooksUpMembersOfItsText) {
  const std::string text = R"({"z":[1,{"b":2,"a":1}],"count":1234567,"count":3,"id":"c\u00e9"})";
  CompactEncoder encoder;
  Reader reader(encoder);
  for (const char c : text)
    reader.feed(std::string_view(&c, 1));
  ASSERT_TRUE(reader.finish());
  auto object = encoder.takeObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->text(), R"({"count":3,"id":"cé","z":[1,{"a":1,"b":2}]})");
  ASSERT_NE(object->find("count"), nullptr);
  EXPECT_EQ(object->find("count")->asNumber(), 3);
  EXPECT_EQ(object->find("id")->asString(), "c\xC3\xA9");
  EXPECT_EQ(object->find("z")->elements()[1].find("a")->asNumber(), 1);
  EXPECT_EQ(object->find("zz"), nullptr);
  EXPECT_EQ(object->find("c"), nullptr);
  EXPECT_EQ(object->value().members().size(), 3u);
}

}  // namespace
}  // namespace platform::json
