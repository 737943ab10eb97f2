/*
 * Checks the text the writer produces for numbers, strings and whole trees, compact and indented.
 * Indented text can be made in two ways, from the tree with write or from compact text with
 * writeIndented, and the tests hold both to the same bytes. The two sinks defined here record what
 * arrives: one keeps the full text and the size of every piece, the other only a total and the
 * last few bytes.
 */
#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/tree_reading.h"

namespace platform::json {
namespace {

using norvane::testing::readOrDie;

// Plain notation runs from 1e-6 up to just below 1e21, and the neighbouring doubles on either side
// of these bounds show the switch to an exponent. The digits are the fewest that read back as the
// same double. 9007199254740993 is 2^53 + 1, which no double holds, so it prints as ...992. NaN
// and the infinities become null, as JSON has no text for them.
TEST(JsonWriterTest, WritesNumbersWithShortestDigits) {
  struct Case {
    double in;
    std::string out;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {2.5, "2.5"},
      {100, "100"},
      {-42, "-42"},
      {123456, "123456"},
      {1000000, "1000000"},
      {1234567, "1234567"},
      {0.0001, "0.0001"},
      {0.000001, "0.000001"},
      {0.0000012345, "0.0000012345"},
      {std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
      {std::nextafter(1e21, 0.0), "999999999999999900000"},
      {1.5e-7, "1.5e-7"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {12345678901234567890.0, "12345678901234567000"},
      {9007199254740993.0, "9007199254740992"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {123.456, "123.456"},
      {std::nan(""), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numberText(c.in), c.out) << c.out;
}

TEST(JsonWriterTest, KnowsTheNumberTextsItWouldWriteAsTheyStand) {
  struct Case {
    std::string in;
    bool asItStands;
  } cases[] = {
      {"0", true},
      {"-0", false},
      {"12", true},
      {"-12.5", true},
      {"0.5", true},
      {"1700000000.652", true},
      {"1.0", false},
      {"2.50", false},
      {"0.0", false},
      {"1e2", false},
      {"1E2", false},
      {"123456789012345", true},
      {"1234567890123456", false},
      {"0.12345678901234", true},
      {"0.000001", true},
      {"0.00000123", true},
      {"0.0000009", false},
      {"0.0000001", false},
      {"0.30000000000000004", false},
  };
  for (const auto& c : cases) {
    const NumberRead number = readNumber(c.in.data(), c.in.data() + c.in.size());
    // The value and the answer below mean something only when the text was read without a fault.
    ASSERT_EQ(number.fault, NumberFault::none) << c.in;
    EXPECT_EQ(writesAsItStands(c.in, number), c.asItStands) << c.in;
    // Only a yes is a promise. A no may also be given for a text that would come out the same,
    // such as -0, so nothing is checked for it.
    if (c.asItStands) {
      EXPECT_EQ(numberText(number.value), c.in);
    }
  }
}

TEST(JsonWriterTest, ReencodesWorkedNumbers) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"1.0", "1"},
      {"2.50", "2.5"},
      {"1E2", "100"},
      {"123456", "123456"},
      {"1000000", "1000000"},
      {"1234567", "1234567"},
      {"0.0001", "0.0001"},
      {"0.000001", "0.000001"},
      {"1.5e-7", "1.5e-7"},
      {"1e21", "1e+21"},
      {"12345678901234567890", "12345678901234567000"},
      {"-0", "-0"},
  };
  // The document is a temporary that lives to the end of this full expression, long enough for
  // toText to walk its root.
  for (const auto& c : cases)
    EXPECT_EQ(toText(readOrDie(c.in).root(), Layout::compact), c.out) << c.in;
}

TEST(JsonWriterTest, EscapesStrings) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"a/b\x7F", "\"a/b\x7F\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xE2\x86\x92 caf\xC3\xA9 \xF0\x9F\x98\x80",
       "\"\xE2\x86\x92 caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFF"
       "b\xE2\x82",
       R"("a\ufffdb\ufffd\ufffd")"},
      {"0123456789abcdef0123456789<abcdef", R"("0123456789abcdef0123456789\u003cabcdef")"},
  };
  Document document;
  for (const auto& c : cases)
    EXPECT_EQ(toText(document.string(c.in), Layout::compact), c.out) << c.in;
}

// Empty arrays and objects stay on one line even when indented. Otherwise each element or member
// takes its own line, two blanks deeper than its container.
TEST(JsonWriterTest, LaysOutCompactAndIndented) {
  struct Case {
    std::string in, compact, indented;
  } cases[] = {
      {"null", "null", "null"},
      {"{}", "{}", "{}"},
      {"[]", "[]", "[]"},
      {R"({"b":1,"a":{"d":[],"c":{}}})", R"({"a":{"c":{},"d":[]},"b":1})",
       "{\n  \"a\": {\n    \"c\": {},\n    \"d\": []\n  },\n  \"b\": 1\n}"},
      {R"([1,"x",[true,null],{"k":[]}])", R"([1,"x",[true,null],{"k":[]}])",
       "[\n  1,\n  \"x\",\n  [\n    true,\n    null\n  ],\n  {\n    \"k\": []\n  }\n]"},
      {R"({"a<":"&"})", R"({"a\u003c":"\u0026"})", "{\n  \"a\\u003c\": \"\\u0026\"\n}"},
  };
  for (const auto& c : cases) {
    const Document document = readOrDie(c.in);
    EXPECT_EQ(toText(document.root(), Layout::compact), c.compact) << c.in;
    EXPECT_EQ(toText(document.root(), Layout::indented), c.indented) << c.in;
  }
}

TEST(JsonWriterTest, WritesBuiltValues) {
  Document document;
  const std::vector<std::string> modules = {"wifi", "ble"};
  // Built members follow the same rules as read ones: sorted by key, last duplicate kept. Integers
  // are written exactly rather than through a double, which would turn the mask into
  // 18446744073709552000.
  const Value body = document.object({
      {"mask", Value::unsignedInteger(std::numeric_limits<std::uint64_t>::max())},
      {"level", Value::integer(-3)},
      {"modules", document.stringArray(modules)},
      {"device", document.string("d<1>")},
      {"level", Value::integer(4)},  // the last duplicate wins
      {"on", Value::boolean(true)},
      {"ratio", Value::number(0.5)},
      {"none", Value()},
  });
  EXPECT_EQ(toText(body, Layout::compact),
            R"({"device":"d\u003c1\u003e","level":4,"mask":18446744073709551615,)"
            R"("modules":["wifi","ble"],"none":null,"on":true,"ratio":0.5})");
  EXPECT_EQ(toText(Value::integer(std::numeric_limits<std::int64_t>::min()), Layout::compact),
            "-9223372036854775808");
  EXPECT_EQ(toText(document.array({}), Layout::indented), "[]");
}

// Records the size of every piece next to the joined text, so a test can check how the output was
// divided as well as what it says.
class PieceSink final : public TextSink {
 public:
  void write(std::string_view piece) override {
    pieces.push_back(piece.size());
    text.append(piece);
  }
  std::vector<std::size_t> pieces;
  std::string text;
};

TEST(JsonWriterTest, StreamsLargeTextInMebibytePieces) {
  // Three mebibytes of escapes, plain text and deep indentation split across chunk ends.
  std::string text = "[";
  for (int i = 0; i < 20000; ++i)
    text += R"({"line":"tab\there <and> \u00e9 a fairly long run of plain text","n":12.5},)";
  // The trailing comma of the last object lets the nested arrays follow as one more element. The
  // innermost of them is indented by 6000 blanks, so runs of blanks are long enough to cross the
  // end of a chunk.
  text += std::string(3000, '[') + std::string(3000, ']') + "]";
  const Document document = readOrDie(text);
  PieceSink sink;
  write(document.root(), Layout::indented, sink);
  ASSERT_GE(sink.pieces.size(), 3u);
  // All pieces but the last must be exactly one mebibyte, as the last holds whatever is left.
  for (std::size_t i = 0; i + 1 < sink.pieces.size(); ++i)
    EXPECT_EQ(sink.pieces[i], std::size_t{1} << 20);
  EXPECT_EQ(sink.text, toText(document.root(), Layout::indented));
  // Reading the indented text back and writing it compactly gives the compact text.
  EXPECT_EQ(toText(readOrDie(sink.text).root(), Layout::compact),
            toText(document.root(), Layout::compact));
}

// Indenting the compact text gives what the writer gives for the tree, with every scan width
// this processor runs.
void expectIndentsLikeTheWriter(const Value& value, const std::string& label) {
  const std::string compact = toText(value, Layout::compact);
  const std::string indented = toText(value, Layout::indented);
  for (const ScanWidth width : {ScanWidth::bytes, ScanWidth::sse2, ScanWidth::avx2}) {
    // A width the processor lacks is skipped, since its instructions could not be executed.
    if (!runs(width))
      continue;
    PieceSink sink;
    writeIndented(compact, sink, width);
    EXPECT_EQ(sink.text, indented) << label << ", scan width " << static_cast<int>(width);
  }
}

TEST(JsonWriterTest, IndentsCompactTextWithEscapesAndBracketsAtEveryBlockOffset) {
  // Each string is shifted by a pad over more than two 64-byte blocks, so that its quotes,
  // escapes and the structure around it fall on every offset, block ends included.
  const std::string strings[] = {
      "\"",          "\\",        "\\\"",        "\\\\",         "\\\\\\\"", "a\"b\\c",
      "{}[],:\"{\"", "\"\\\",\"", "<&>\n\t\x01", "\xE2\x80\xA8", "\xFF",
  };
  Document document;
  std::string elements;
  // Every string brings its own comma, so elements can be followed directly by the empty object in
  // the text below.
  for (const std::string& text : strings)
    elements += toText(document.string(text), Layout::compact) + ",";
  for (std::size_t pad = 0; pad < 192; ++pad) {
    // The string under c ends in an odd run of backslashes. With pad 4 there are eight, which make
    // four escaped backslashes, then one more that escapes the quote, and only the quote after
    // that closes the string. Taking the run's length wrongly would end the string too early or
    // too late.
    const std::string text = R"({"a":")" + std::string(pad, 'x') + R"(","b":[)" + elements +
                             R"({},[],[[]],{"k":{}}],"c":")" + std::string(2 * (pad % 9), '\\') +
                             R"(\"","d":[]})";
    expectIndentsLikeTheWriter(readOrDie(text).root(), "pad " + std::to_string(pad));
  }
}

TEST(JsonWriterTest, IndentsRunsAndNestingOfEveryLength) {
  struct Case {
    std::string label, text;
  } cases[] = {
      {"scalars", R"([null,true,false,0,-1.5,1e+21,""])"},
      {"empty object", "{}"},
      {"empty array", "[]"},
      {"a lone string", R"("just \"one\" string")"},
      {"runs around the copy width",
       R"(["a","aaaaaaaaaaaaaaaaaaaaaaaaaaaaa","aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
       R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",)"
       R"("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"])"},
      {"a run across index stretches", "[\"" + std::string(40000, 'r') + "\",1]"},
      // Lines deeper than the prebuilt line, and deeper than the prebuilt blanks.
      {"depth 17", std::string(17, '[') + "1,2" + std::string(17, ']')},
      {"depth 70 in objects",
       [] {
         // Each turn opens an object and an array, so 70 turns nest 140 levels, with the empty
         // object as the last element of the innermost array.
         std::string text;
         for (int i = 0; i < 70; ++i)
           text += R"({"k":[1,)";
         text += "{}";
         for (int i = 0; i < 70; ++i)
           text += "]}";
         return text;
       }()},
  };
  for (const auto& c : cases)
    expectIndentsLikeTheWriter(readOrDie(c.text).root(), c.label);
}

TEST(JsonWriterTest, IndentsLargeTextInMebibytePieces) {
  std::string text = "[";
  for (int i = 0; i < 40000; ++i)
    text += R"({"line":"tab\there <and> \"quoted\" \\ a fairly long run of plain text","n":12.5},)";
  // This one string is longer than a mebibyte, so it has to be divided between pieces.
  text += "\"" + std::string(1500000, 's') + "\"]";
  const Document document = readOrDie(text);
  PieceSink sink;
  writeIndented(toText(document.root(), Layout::compact), sink);
  EXPECT_EQ(sink.text, toText(document.root(), Layout::indented));
  ASSERT_GE(sink.pieces.size(), 4u);
  // Indenting may overshoot the mebibyte by up to 8 KiB, giving at most 1,056,768 bytes, unlike
  // write, whose full pieces are held to the exact size.
  for (const std::size_t piece : sink.pieces)
    EXPECT_LE(piece, (std::size_t{1} << 20) + (std::size_t{8} << 10));
}

class CountingSink final : public TextSink {
 public:
  void write(std::string_view piece) override {
    size += piece.size();
    // Keeps the end of the latest piece only, or all of it when it is shorter than 12 bytes.
    // Twelve is the length of the endings compared below.
    tail = std::string(piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 12)));
  }
  std::size_t size = 0;
  std::string tail;
};

TEST(JsonWriterTest, WritesTheDeepestReadableValue) {
  const std::size_t depth = ReadOptions{}.maxDepth;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  const Document document = readOrDie(nested);
  EXPECT_EQ(toText(document.root(), Layout::compact), nested);
  // Indented, level l opens and closes with 2l blanks: 2 * depth^2 bytes in all.
  CountingSink sink;
  write(document.root(), Layout::indented, sink);
  // For depth 2 the text is "[", a newline, two blanks, "[]", a newline and "]", which is 8 bytes
  // or 2 * 2 * 2. Counting instead of storing keeps this quadratic output out of memory.
  EXPECT_EQ(sink.size, 2 * depth * depth);
  EXPECT_EQ(sink.tail, "\n    ]\n  ]\n]");
  CountingSink indenting;
  // The nested text can be indented directly, because the check above showed it to be its own
  // compact form.
  writeIndented(nested, indenting);
  EXPECT_EQ(indenting.size, 2 * depth * depth);
  EXPECT_EQ(indenting.tail, "\n    ]\n  ]\n]");
}

}  // namespace
}  // namespace platform::json
