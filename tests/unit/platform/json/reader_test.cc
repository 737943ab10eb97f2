/*
 * Checks the JSON reader through the values it builds and the errors it returns. Text is read
 * either from constant input or in place, where the reader may rewrite the caller's buffer; in
 * both cases strings can point into that text, so it has to outlive the document. Many tests write
 * the result back as compact text, which also shows the order of members. The last two cover the
 * object type that takes over its buffer and accepts an object or null at the top.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace platform::json {
namespace {

// Faults come back as text with a prefix, so one table can compare results and errors alike, and
// an unexpected fault shows its message in the failed comparison.
std::string reencode(std::string_view text) {
  auto document = read(text);
  if (!document)
    return "error: " + document.error();
  return toText(document->root(), Layout::compact);
}

// Objects come out sorted by key at each level, and a repeated key keeps its last value even when
// the kind changes: q is first 1 and then [true].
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
  };
  for (const auto& c : cases)
    EXPECT_EQ(reencode(c.in), c.out) << c.in;
}

TEST(JsonReaderTest, OrdersMembersByKeyBytesAndKeepsTheLastDuplicate) {
  // Thirty members in reverse, each key twice: more than a small object holds.
  std::string manyIn = "{", manyOut = "{";
  // Adding 100 gives each key three digits, so byte order matches numeric order; without it k10
  // would sort before k2. Each key comes first with 0 and then with its number, so a 0 left in any
  // member but the first means that the wrong duplicate was kept.
  for (int i = 29; i >= 0; --i)
    manyIn += "\"k" + std::to_string(100 + i) + "\":0,\"k" + std::to_string(100 + i) +
              "\":" + std::to_string(i) + (i > 0 ? "," : "}");
  for (int i = 0; i < 30; ++i)
    manyOut += "\"k" + std::to_string(100 + i) + "\":" + std::to_string(i) + (i < 29 ? "," : "}");
  // The first keys share seven or eight leading bytes, so comparing only a short prefix cannot
  // order them. A key that is a prefix of another comes first, and a zero byte counts as part of
  // the key. Bytes compare as unsigned: C3 sorts after 7F.
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"abcdefghZ":1,"abcdefghA":2,"abcdefgh":3,"abcdefg\u0000":4,"abcdefgh":5})",
       R"({"abcdefg\u0000":4,"abcdefgh":5,"abcdefghA":2,"abcdefghZ":1})"},
      {"{\"\xC3\xA9\":1,\"\x7F\":2,\"~\":3,\"\":4,\"\xF0\x9F\x98\x80\":5}",
       "{\"\":4,\"~\":3,\"\x7F\":2,\"\xC3\xA9\":1,\"\xF0\x9F\x98\x80\":5}"},
      {R"({"a":1,"a":2,"a":3})", R"({"a":3})"},
      {manyIn, manyOut},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reencode(c.in), c.out) << c.in;
}

TEST(JsonReaderTest, ResolvesStringContent) {
  // A surrogate pair joins into one code point: d83d and de00 give 0x10000 + (0x3D << 10) + 0x200
  // = 0x1F600, written as four UTF-8 bytes. A half without its partner becomes U+FFFD, and reading
  // goes on with the next character, which may itself start a valid pair.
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
    auto copied = read(c.in);
    ASSERT_TRUE(copied) << c.in << ": " << copied.error();
    EXPECT_EQ(copied->root().asString(), c.out) << c.in;
    // Reading in place may change the text, so it works on a copy and the table stays intact for
    // the messages. The copy is declared before the document because the document's strings may
    // point into it.
    std::string text = c.in;
    auto rewritten = readInPlace(text);
    ASSERT_TRUE(rewritten) << c.in << ": " << rewritten.error();
    EXPECT_EQ(rewritten->root().asString(), c.out) << c.in;
  }
}

TEST(JsonReaderTest, RewritesEscapedStringsInPlaceWhileTheyShrink) {
  struct Case {
    std::string in, out;
    bool inText;  // the result lies inside the text
  } cases[] = {
      {R"(["plain"])", "plain", true},
      {R"(["a\nb\u00e9"])", "a\nb\xC3\xA9", true},
      {"[\"\\u00e9\xFF\"]", "\xC3\xA9\xEF\xBF\xBD", true},         // the escape left room
      {"[\"\\n\xFF\xFF\"]", "\n\xEF\xBF\xBD\xEF\xBF\xBD", false},  // no room: copied
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    auto document = readInPlace(text);
    ASSERT_TRUE(document) << c.in;
    const std::string_view out = document->root().elements()[0].asString();
    EXPECT_EQ(out, c.out) << c.in;
    // The first string starts after the opening bracket and quote, so a result inside the text
    // lies strictly after its start.
    EXPECT_EQ(out.data() > text.data() && out.data() < text.data() + text.size(), c.inText) << c.in;
  }
}

TEST(JsonReaderTest, KeepsKeysOfAnySize) {
  // At 17 MiB the key is longer than 2^24 bytes. It appears twice, so finding duplicates, sorting
  // and lookup all have to use its full length.
  const std::string longKey(std::size_t{17} << 20, 'k');  // past the size a member holds inline
  const std::string text = R"({"z":1,")" + longKey + R"(":2,"a\u00e9":3,")" + longKey + R"(":4})";
  for (const bool inPlace : {false, true}) {
    std::string copy = text;
    auto document = inPlace ? readInPlace(copy) : read(text);
    ASSERT_TRUE(document);
    const auto members = document->root().members();
    // Four members were written, but the long key is repeated, so three remain and its last value,
    // 4, wins. The escaped key sorts by its decoded bytes and comes first.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key(), "a\xC3\xA9");
    EXPECT_EQ(members[1].key(), longKey);
    EXPECT_EQ(members[1].value().asNumber(), 4);
    EXPECT_EQ(members[2].key(), "z");
    EXPECT_EQ(document->root().find(longKey)->asNumber(), 4);
  }
  Document built;
  // Members given in code are sorted like those that are read: the empty key is passed second and
  // comes out first.
  const Value object = built.object({{longKey, Value::integer(1)}, {"", Value()}});
  EXPECT_EQ(object.members()[1].key(), longKey);
  EXPECT_EQ(object.members()[0].key(), "");
}

TEST(JsonReaderTest, PlainStringsStayInTheText) {
  // In this raw literal \n is two characters, a backslash and n. The content of the first string
  // starts at offset 2 and that of the second at offset 11.
  const std::string text = R"(["plain", "esc\naped"])";
  auto document = read(text);
  ASSERT_TRUE(document);
  const auto elements = document->root().elements();
  EXPECT_EQ(elements[0].asString().data(), text.data() + 2);
  // Constant text cannot be rewritten, so the decoded string has to live elsewhere.
  EXPECT_NE(elements[1].asString().data(), text.data() + 11);
  EXPECT_EQ(elements[1].asString(), "esc\naped");
}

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
  for (const auto& c : cases) {
    auto document = read(c.in);
    ASSERT_FALSE(document) << c.in;
    EXPECT_EQ(document.error(), c.error) << c.in;
  }
}

TEST(JsonReaderTest, NestsUpToTheDepthLimitWithoutRecursion) {
  const std::size_t limit = ReadOptions{}.maxDepth;
  // Builds a run of openings followed by as many closings, so the depth equals the count.
  const auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // The limit itself is still allowed; one level more is refused even though the text is well
  // formed.
  EXPECT_TRUE(read(nested(limit, '[', ']')));
  auto tooDeep = read(nested(limit + 1, '[', ']'));
  ASSERT_FALSE(tooDeep);
  EXPECT_EQ(tooDeep.error(), "exceeded max depth");
  // Far too deep and unterminated: refused at the opening that goes past the limit.
  EXPECT_EQ(read(std::string(1'000'000, '[')).error(), "exceeded max depth");

  // The innermost value is a plain 1, which adds no level, so this text is exactly as deep as the
  // limit.
  std::string objects;
  for (std::size_t i = 0; i < limit; ++i)
    objects += R"({"k":)";
  objects += "1" + std::string(limit, '}');
  auto deepObjects = read(objects);
  ASSERT_TRUE(deepObjects);
  EXPECT_TRUE(read(objects, ReadOptions{limit}));
  // Lowering the limit by one refuses the same text, which shows that objects count towards the
  // depth and that the option is obeyed.
  EXPECT_EQ(read(objects, ReadOptions{limit - 1}).error(), "exceeded max depth");
}

TEST(JsonObjectTest, AcceptsObjectsAndNullOnly) {
  // The kind at the top is judged after the whole text has been read: [1, is reported as cut short
  // and not as an array.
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
    // The object takes over its buffer, so each case fills a new one.
    memory::ByteBuffer text;
    text.append(c.in);
    auto object = JsonObject::read(std::move(text));
    EXPECT_EQ(object ? "" : object.error(), c.error) << c.in;
  }
}

TEST(JsonObjectTest, OwnsItsTextAndLooksUpMembers) {
  // The buffer is moved into the object, so the strings it returns stay valid for as long as the
  // object does and not just for the life of this variable.
  memory::ByteBuffer text;
  text.append(R"({"name":"sensor","count":3,"tags":["a"]})");
  auto read = JsonObject::read(std::move(text));
  ASSERT_TRUE(read);
  JsonObject object = std::move(*read);  // moving keeps the strings valid
  // Asserted first, because the next line dereferences the result and find returns null for a
  // missing member.
  ASSERT_NE(object.find("name"), nullptr);
  EXPECT_EQ(object.find("name")->asString(), "sensor");
  EXPECT_EQ(object.find("count")->asNumber(), 3);
  EXPECT_EQ(object.find("missing"), nullptr);
  // Lookup in a value that is no object, here an array, gives null instead of a fault, so lookups
  // need no check of the kind first.
  EXPECT_EQ(object.find("tags")->find("a"), nullptr);  // not an object

  // A JSON null is accepted as an object without members: lookups in it find nothing. A
  // default-constructed object is in the same null state.
  memory::ByteBuffer nullText;
  nullText.append("null");
  auto null = JsonObject::read(std::move(nullText));
  ASSERT_TRUE(null);
  EXPECT_TRUE(null->isNull());
  EXPECT_EQ(null->find("count"), nullptr);
  EXPECT_TRUE(JsonObject().isNull());
}

}  // namespace
}  // namespace platform::json
