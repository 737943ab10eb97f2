/*
 * Feeds JSON texts to the reader and checks the values, the re-encoded text and the fault messages
 * that come out. Most tests go through readEveryWay, which takes the tree's reading of the whole
 * text as the reference and demands the same string from the compact encoder and from both sinks
 * when the text arrives in three pieces. Success and failure are both plain strings, a failure
 * starting with "error: ", so one comparison covers both. The remaining tests look at what a
 * string compare cannot show: where string bytes live, how deep nesting may go, and what
 * JsonObject accepts and owns.
 */
#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/compact_encoder.h"
#include "platform/json/tree_builder.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "support/pieces.h"
#include "support/tree_reading.h"

namespace platform::json {
namespace {

using norvane::testing::feedPieces;
using norvane::testing::through;
using norvane::testing::treeReading;

// Gives the encoder's text, or the fault behind the same "error: " prefix that the expected
// strings carry, so that a refused text compares like an accepted one. The result is copied into a
// string because the encoder is local to this call.
std::string encodeWhole(std::string_view text, const ReadOptions& options) {
  CompactEncoder encoder;
  Reader reader(encoder, options);
  auto done = reader.readWhole(text);
  return done ? std::string(encoder.text()) : "error: " + done.error();
}

// The splits of a text into three pieces: every pair of cuts. Past a few hundred bytes that
// is too many, and cuts at every place, each with a second close behind it, stand in.
std::vector<std::vector<std::size_t>> splits(std::size_t size) {
  // A text of n bytes has (n+1)(n+2)/2 pairs of cuts, so 300 bytes already give 45,451 splits,
  // each read through two sinks. At 301 bytes the other branch takes over with 302 * 7 = 2,114.
  constexpr std::size_t kEveryPair = 300;
  std::vector<std::vector<std::size_t>> all;
  for (std::size_t i = 0; i <= size; ++i) {
    if (size <= kEveryPair) {
      // The second cut starts at the first one, so empty pieces are covered too, at the front, in
      // the middle and at the end. An empty text still gets one split, {0, 0}.
      for (std::size_t j = i; j <= size; ++j)
        all.push_back({i, j});
      continue;
    }
    // The second cut is held to the end of the text. With 400 bytes and a first cut at 395, the
    // gaps 5, 8 and 13 all give 400, so the last places repeat some splits, which does no harm.
    for (const std::size_t gap : {0, 1, 2, 3, 5, 8, 13})
      all.push_back({i, std::min(size, i + gap)});
  }
  return all;
}

// Reads `text` through both sinks, whole and in every split into three pieces. Every way must
// give what read() gives, which is returned.
std::string readEveryWay(std::string_view text, const ReadOptions& options = {}) {
  // The options go unchanged to every reading, since a different depth limit on one path would
  // make the comparison meaningless.
  const std::string expected = treeReading(text, options);
  EXPECT_EQ(encodeWhole(text, options), expected) << text;
  for (const auto& cuts : splits(text.size())) {
    const std::string tree = through<TreeBuilder>(text, cuts, options);
    const std::string encoded = through<CompactEncoder>(text, cuts, options);
    if (tree != expected || encoded != expected) {
      ADD_FAILURE() << text << " cut at " << cuts[0] << ", " << cuts[1] << ": tree " << tree
                    << ", encoder " << encoded << ", whole " << expected;
      // One failing split is enough per text. Without the break, a single mistake could be
      // reported for thousands of cuts.
      break;
    }
  }
  // The reference is returned even after a mismatch, so the caller still checks it against its own
  // expected text. Agreement between the sinks alone would not show that they are right.
  return expected;
}

// The expected texts are in the writer's form: no blanks, members sorted by key, the last
// duplicate kept at every level, and numbers rewritten from their value. So 1E2 comes back as 100,
// and 12345678901234567890 as 12345678901234567000, because a double keeps only about 17 digits.
TEST(JsonReaderTest, ReadsValidText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"null", "null"},
      {" \t\r\n true \n", "true"},
      {"false", "false"},
      {R"("")", R"("")"},
      {R"("plain")", R"("plain")"},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[1, [2, []], {}]", "[1,[2,[]],{}]"},
      {R"({"b":1,"a":{"d":[],"c":{}}})", R"({"a":{"c":{},"d":[]},"b":1})"},
      {R"({"k":1,"k":2,"a":0,"k":3})", R"({"a":0,"k":3})"},
      {R"({"z":0,"y":{"q":1,"q":[true]}})", R"({"y":{"q":[true]},"z":0})"},
      {"{\"\xC3\xA9\":1,\"z\":2,\"\":3}", "{\"\":3,\"z\":2,\"\xC3\xA9\":1}"},  // byte order
      {R"( { "a" : [ 1 , 2 ] } )", R"({"a":[1,2]})"},
      {"[0,-0,1.0,2.50,1E2,123456,1000000,1234567,0.0001,0.000001,0.0000001,1.5e-7,1e21,"
       "12345678901234567890,123456789012345,1234567890123456,-0.5,100000000000000000000]",
       "[0,-0,1,2.5,100,123456,1000000,1234567,0.0001,0.000001,1e-7,1.5e-7,1e+21,"
       "12345678901234567000,123456789012345,1234567890123456,-0.5,100000000000000000000]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readEveryWay(c.in), c.out) << c.in;
}

TEST(JsonReaderTest, OrdersMembersByKeyBytesAndKeepsTheLastDuplicate) {
  // Thirty members in reverse, each key twice: more than a small object holds.
  std::string manyIn = "{", manyOut = "{";
  // Keys run from k129 down to k100, each written first with 0 and then with its own number, as in
  // "k129":0,"k129":29. Starting at 100 keeps all keys at the same length, so byte order is also
  // numeric order and the expected text can simply count up.
  for (int i = 29; i >= 0; --i)
    manyIn += "\"k" + std::to_string(100 + i) + "\":0,\"k" + std::to_string(100 + i) +
              "\":" + std::to_string(i) + (i > 0 ? "," : "}");
  for (int i = 0; i < 30; ++i)
    manyOut += "\"k" + std::to_string(100 + i) + "\":" + std::to_string(i) + (i < 29 ? "," : "}");
  // In the first case the keys agree in their first seven or eight bytes, so the order hangs on a
  // zero byte, on a later byte, or on one key being the prefix of another. The second case needs
  // bytes compared as unsigned: 0x7F must come before 0xC3 and 0xF0, which a signed comparison
  // would put first.
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"abcdefghZ":1,"abcdefghA":2,"abcdefgh":3,"abcdefg\u0000":4,"abcdefgh":5})",
       R"({"abcdefg\u0000":4,"abcdefgh":5,"abcdefghA":2,"abcdefghZ":1})"},
      {"{\"\xC3\xA9\":1,\"\x7F\":2,\"~\":3,\"\":4,\"\xF0\x9F\x98\x80\":5}",
       "{\"\":4,\"~\":3,\"\x7F\":2,\"\xC3\xA9\":1,\"\xF0\x9F\x98\x80\":5}"},
      {R"({"a":1,"a":2,"a":3})", R"({"a":3})"},
      {manyIn, manyOut},
      // Objects at one depth with the keys of the one before, or nearly.
      {R"([{"b":1,"a":2},{"b":3,"a":4},{"b":5,"a":6,"c":7},{"b":8},{"b":1,"b":2,"a":3},)"
       R"({"b":1,"b":2,"a":3},{"b":1,"a":2},{"a":3,"b":4},{"b":5,"a":6}])",
       R"([{"a":2,"b":1},{"a":4,"b":3},{"a":6,"b":5,"c":7},{"b":8},{"a":3,"b":2},)"
       R"({"a":3,"b":2},{"a":2,"b":1},{"a":3,"b":4},{"a":6,"b":5}])"},
      {R"([{"y":{"d":1,"c":2},"x":0},{"y":{"d":3,"c":4},"x":1},{"y":{"d":5},"x":2}])",
       R"([{"x":0,"y":{"c":2,"d":1}},{"x":1,"y":{"c":4,"d":3}},{"x":2,"y":{"d":5}}])"},
      {R"([{"ab":1,"a":2},{"ab":1,"a":2,"b":3},{"a":1,"ab":2},{"ab":3,"a":4}])",
       R"([{"a":2,"ab":1},{"a":2,"ab":1,"b":3},{"a":1,"ab":2},{"a":4,"ab":3}])"},
      // Keys whose text is escaped are ordered by their characters.
      {R"([{"b\u0000":1,"b":2},{"b\u0000":3,"b":4},{"<":1,"=":2,";":3},{"<":1,"=":2,";":3}])",
       R"([{"b":2,"b\u0000":1},{"b":4,"b\u0000":3},{";":3,"\u003c":1,"=":2},)"
       R"({";":3,"\u003c":1,"=":2}])"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readEveryWay(c.in), c.out) << c.in;
}

TEST(JsonReaderTest, ResolvesStringContent) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u2192")", "A\xC3\xA9\xE2\x86\x92"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},                    // pair
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},                    // upper-case hex
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},                            // lone high
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // low first, then lone high
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // high, then a pair
      {R"("\ud83d\u0041")",
       "\xEF\xBF\xBD"
       "A"},                                                         // high, then no low
      {"\"caf\xC3\xA9 \xE2\x86\x92\"", "caf\xC3\xA9 \xE2\x86\x92"},  // valid UTF-8 stays
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},                                                         // one U+FFFD per byte
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // truncated sequence
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\"\xC0\xAF\\n\"", "\xEF\xBF\xBD\xEF\xBF\xBD\n"},             // overlong, then escape
      {"\"\x7F\"", "\x7F"},
      {"\"a long plain run, longer than sixteen bytes, ends \\\"here\\\"\"",
       "a long plain run, longer than sixteen bytes, ends \"here\""},
  };
  for (const auto& c : cases) {
    // The document may point into the text it was read from, so it is read from the case's own
    // string, which outlives it.
    auto document = read(c.in);
    ASSERT_TRUE(document) << c.in << ": " << document.error();
    EXPECT_EQ(document->root().asString(), c.out) << c.in;
    Document expected;
    EXPECT_EQ(readEveryWay(c.in), toText(expected.string(c.out), Layout::compact)) << c.in;
  }
}

TEST(JsonReaderTest, KeepsKeysOfAnySize) {
  const std::string longKey(std::size_t{17} << 20, 'k');  // past the size a member holds inline
  // The long key appears twice, with 2 and then 4, so finding the duplicate means comparing keys
  // of full length. The short keys on either side show that sorting still works around it.
  const std::string text = R"({"z":1,")" + longKey + R"(":2,"a\u00e9":3,")" + longKey + R"(":4})";
  const std::size_t middle = text.size() / 2;  // inside the first long key
  // An empty list of cuts stands for reading the text whole. The cut at 9 falls just after the
  // first k of the long key, so that key reaches the reader in more than one piece.
  for (const auto& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{9, middle}}) {
    // Borrowed strings are possible in the whole read because text outlives the document. In
    // pieces they are copied, since a key split between two pieces has no single range to point
    // to.
    TreeBuilder tree(cuts.empty() ? TreeBuilder::Strings::borrowed : TreeBuilder::Strings::copied);
    Reader reader(tree);
    ASSERT_EQ(
        cuts.empty() ? (reader.readWhole(text) ? "" : "error") : feedPieces(reader, text, cuts),
        "");
    const Document document = tree.take();
    const auto members = document.root().members();
    // Four members went in. The two with the long key have become one, and the sorted order puts
    // the key starting with a first and z last.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key(), "a\xC3\xA9");
    EXPECT_EQ(members[1].key(), longKey);
    EXPECT_EQ(members[1].value().asNumber(), 4);
    EXPECT_EQ(members[2].key(), "z");
    EXPECT_EQ(document.root().find(longKey)->asNumber(), 4);
    EXPECT_EQ(through<CompactEncoder>(text, cuts, {}),
              "{\"a\xC3\xA9\":3,\"" + longKey + "\":4,\"z\":1}");
  }
  Document built;
  // The same key size through the building calls instead of the reader. The members are given long
  // key first, so the empty key at index 0 shows that building sorts as well.
  const Value object = built.object({{longKey, Value::integer(1)}, {"", Value()}});
  EXPECT_EQ(object.members()[1].key(), longKey);
  EXPECT_EQ(object.members()[0].key(), "");
}

TEST(JsonReaderTest, PlainStringsStayInTheText) {
  const std::string text = R"(["plain", "esc\naped"])";
  auto document = read(text);
  ASSERT_TRUE(document);
  const auto elements = document->root().elements();
  // Comparing addresses proves that nothing was copied: offset 2 is the p after the bracket and
  // the quote. This also means that text must live as long as the document is used.
  EXPECT_EQ(elements[0].asString().data(), text.data() + 2);
  // Offset 11 is the e of the second string. Its content is one byte shorter than its source, as
  // the two characters of the escape become one newline, so it cannot be a view of the text.
  EXPECT_NE(elements[1].asString().data(), text.data() + 11);
  EXPECT_EQ(elements[1].asString(), "esc\naped");
}

// The message tells a text that stops too early from one with a wrong character, and names what
// the reader was in the middle of. A leading zero ends the number, so in 01 the 1 is what follows
// a finished value. Range is judged on the value as a whole: 0.001e312 is 1e309 and too large. A
// very long number is shortened in its message.
TEST(JsonReaderTest, ReportsFaults) {
  struct Case {
    std::string in, error;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {R"({"a")", "unexpected end of JSON input"},
      {R"("abc)", "unexpected end of JSON input"},
      {R"("\u12)", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"\v1", "invalid character '\\v' looking for beginning of value"},
      {"\xC2\xA0"
       "1",
       "invalid character '\\u00a0' looking for beginning of value"},
      {"\xFF", "invalid character '\\xff' looking for beginning of value"},
      // A character that may go on in the next piece is named once it is whole.
      {"\xE2\x82\xAC", "invalid character '\xE2\x82\xAC' looking for beginning of value"},
      {"{}\xE2\x82\xAC", "invalid character '\xE2\x82\xAC' after top-level value"},
      {"[1\xF0\x9F\x98\x80]", "invalid character '\xF0\x9F\x98\x80' after array element"},
      {"nu\xC3\xA9", "invalid character '\xC3\xA9' in literal null (expecting 'l')"},
      {"-\xC3\xA9", "invalid character '\xC3\xA9' in numeric literal"},
      {"{\"a\"\xC3\xA9:1}", "invalid character '\xC3\xA9' after object key"},
      {"\"\\\xC3\xA9\"", "invalid character '\xC3\xA9' in string escape code"},
      {"\"\\u00\xC3\xA9\"", "invalid character '\xC3\xA9' in \\u hexadecimal character escape"},
      {"\"\\", "unexpected end of JSON input"},
      {"[\"\xE2\x82", "unexpected end of JSON input"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"{} x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"[01]", "invalid character '1' after array element"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1}", "invalid character '}' after array element"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {"{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "unexpected end of JSON input"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"nul", "unexpected end of JSON input"},
      {"nuLL", "invalid character 'L' in literal null (expecting 'l')"},
      {"fals3", "invalid character '3' in literal false (expecting 'e')"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"\\n\x01\"", "invalid character '\\x01' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\U0041")", "invalid character 'U' in string escape code"},
      {R"("\u00g0")", "invalid character 'g' in \\u hexadecimal character escape"},
      {"1e309", "number 1e309 out of range"},
      {"-1e309", "number -1e309 out of range"},
      {"[1e999]", "number 1e999 out of range"},
      {"1.7976931348623159e308", "number 1.7976931348623159e308 out of range"},
      {"0.001e312", "number 0.001e312 out of range"},
      {"1000000000000000000000000000000000000000000e99999999999999999999",
       "number 1000000000000000000000000000000000000000... out of range"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readEveryWay(c.in), "error: " + c.error) << c.in;
  // A default string_view has a null pointer and size zero, so the reader must reach its end check
  // without touching the data.
  EXPECT_EQ(read(std::string_view()).error(), "unexpected end of JSON input");  // no storage
}

TEST(JsonReaderTest, NestsUpToTheDepthLimitWithoutRecursion) {
  const std::size_t limit = ReadOptions{}.maxDepth;
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(read(nested(limit, '[', ']')));
  auto tooDeep = read(nested(limit + 1, '[', ']'));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error(), "exceeded max depth");
  // Far too deep and unterminated: refused at the opening that goes past the limit.
  EXPECT_EQ(read(std::string(1'000'000, '[')).error(), "exceeded max depth");

  std::string objects;
  // Each turn adds one object, and the number in the middle adds no depth, so the text is exactly
  // at the limit.
  for (std::size_t i = 0; i < limit; ++i)
    objects += R"({"k":)";
  objects += "1" + std::string(limit, '}');
  auto deepObjects = read(objects);
  ASSERT_TRUE(deepObjects);
  EXPECT_TRUE(read(objects, ReadOptions{limit}));
  // The limit itself is accepted and one less is refused, which pins the boundary for objects as
  // the brackets do for arrays.
  EXPECT_EQ(read(objects, ReadOptions{limit - 1}).error(), "exceeded max depth");

  // The compact encoder in pieces, at the full limit.
  EXPECT_EQ(through<CompactEncoder>(nested(limit, '[', ']'), {4093, 10'000}, {}),
            nested(limit, '[', ']'));
  EXPECT_EQ(through<CompactEncoder>(nested(limit + 1, '[', ']'), {4093, 10'000}, {}),
            "error: exceeded max depth");
  // The text is already compact with one key per object, so both sinks should give it back
  // unchanged. The cut at 7 falls between the opening quote and the k of the second key.
  EXPECT_EQ(through<CompactEncoder>(objects, {7, 30'001}, {}), treeReading(objects));

  // Both sinks cut anywhere, at small limits.
  struct Case {
    std::string in;
    // Depth counts open arrays and objects together: {"a":{"b":[{"c":[]}]}} has five open at its
    // innermost point. The fault comes at the opening that exceeds the limit, so five brackets
    // under a limit of 4 report the depth, while four brackets get as far as the end of the input.
    std::size_t limit;
    std::string out;
  } cases[] = {
      {"[[[[[]]]]]", 5, "[[[[[]]]]]"},
      {"[[[[[]]]]]", 4, "error: exceeded max depth"},
      {"[[[[[", 4, "error: exceeded max depth"},
      {"[[[[", 4, "error: unexpected end of JSON input"},
      {R"({"a":{"b":[{"c":[]}]}})", 5, R"({"a":{"b":[{"c":[]}]}})"},
      {R"({"a":{"b":[{"c":[]}]}})", 4, "error: exceeded max depth"},
      // A duplicate's dropped value counts too.
      {R"({"k":[[[[]]]],"k":1})", 5, R"({"k":1})"},
      {R"({"k":[[[[]]]],"k":1})", 4, "error: exceeded max depth"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readEveryWay(c.in, ReadOptions{c.limit}), c.out) << c.in << " to " << c.limit;
}

// The kind of the value is judged only after the whole text has been read, so an unfinished array
// is reported as unfinished, not as an array.
TEST(JsonObjectTest, AcceptsObjectsAndNullOnly) {
  struct Case {
    std::string in, error;  // empty error: accepted
  } cases[] = {
      {R"( {"a":1} )", ""},
      {"null", ""},
      {"[]", "cannot unmarshal array into a JSON object"},
      {R"("x")", "cannot unmarshal string into a JSON object"},
      {"1", "cannot unmarshal number into a JSON object"},
      {"true", "cannot unmarshal boolean into a JSON object"},
      {"[1,", "unexpected end of JSON input"},  // a syntax fault comes first
      {"", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    memory::ByteBuffer text;
    text.append(c.in);
    // The buffer is handed over to the object, which is why each case fills a new one.
    auto object = JsonObject::read(std::move(text));
    EXPECT_EQ(object ? "" : object.error(), c.error) << c.in;
  }
}

TEST(JsonObjectTest, OwnsItsTextAndLooksUpMembers) {
  memory::ByteBuffer text;
  text.append(R"({"name":"sensor","count":3,"tags":["a"]})");
  auto read = JsonObject::read(std::move(text));
  ASSERT_TRUE(read);
  JsonObject object = std::move(*read);  // moving keeps the strings valid
  // A lookup gives a pointer, null when the member is missing, so this one must stop the test
  // before the next line dereferences it.
  ASSERT_NE(object.find("name"), nullptr);
  EXPECT_EQ(object.find("name")->asString(), "sensor");
  EXPECT_EQ(object.find("count")->asNumber(), 3);
  EXPECT_EQ(object.find("missing"), nullptr);
  EXPECT_EQ(object.find("tags")->find("a"), nullptr);  // not an object

  memory::ByteBuffer nullText;
  nullText.append("null");
  auto null = JsonObject::read(std::move(nullText));
  ASSERT_TRUE(null);
  // JSON null is accepted but stays distinguishable from an empty object. Lookups on it find
  // nothing, so callers need no check beforehand.
  EXPECT_TRUE(null->isNull());
  EXPECT_EQ(null->find("count"), nullptr);
  EXPECT_TRUE(JsonObject().isNull());
}

}  // namespace
}  // namespace platform::json
