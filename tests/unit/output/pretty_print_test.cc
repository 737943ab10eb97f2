#include "output/pretty_print.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane {
namespace {

json::JsonObject readObject(std::string_view text) {
  memory::ByteBuffer buffer;
  buffer.append(text);
  auto object = json::JsonObject::read(std::move(buffer));
  EXPECT_TRUE(object) << text;
  return object ? std::move(*object) : json::JsonObject();
}

TEST(PrettyPrintTest, WritesTheAnswerAndALineFeedToStandardOutput) {
  struct Case {
    std::string in;
    bool pretty;
    std::string out;
  } cases[] = {
      {R"({"b":1,"a":{"d":[],"c":{}}})", false, "{\"a\":{\"c\":{},\"d\":[]},\"b\":1}\n"},
      {R"({"b":1,"a":{"d":[],"c":{}}})", true,
       "{\n  \"a\": {\n    \"c\": {},\n    \"d\": []\n  },\n  \"b\": 1\n}\n"},
      {R"({"k":"<x>","k":"\u2028"})", false, "{\"k\":\"\\u2028\"}\n"},
      {R"({"id": 1234567})", true, "{\n  \"id\": 1234567\n}\n"},
      {"null", true, "null\n"},
      {"null", false, "null\n"},
      {" {} ", true, "{}\n"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    EXPECT_TRUE(prettyPrint(console, readObject(c.in), c.pretty)) << c.in;
    EXPECT_EQ(console.outText(), c.out) << c.in;
    EXPECT_EQ(console.errText(), "") << c.in;
  }
}

}  // namespace
}  // namespace norvane
