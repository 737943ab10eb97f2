#include "queries/application_listing.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

json::JsonObject answer(std::string_view text) {
  ByteBuffer buffer;
  buffer.append(text);
  auto object = json::JsonObject::read(std::move(buffer));
  EXPECT_TRUE(object.hasValue()) << text;
  return std::move(object).value();
}

TEST(ApplicationListingTest, ListsObjectElements) {
  struct Case {
    std::string answer, lines;
  } cases[] = {
      {R"({"applications":[{"id":1,"name":"A"},{"name":"B","id":"x2"}]})",
       "\n\u2192 2 application(s) found:\n  [1] A\n  [x2] B\n"},
      {R"({"applications":[]})", "\n\u2192 0 application(s) found:\n"},
      {R"({"applications":[{"id":1,"name":"A"},"foo",{"id":2,"name":"B"},null,[1],3]})",
       "\n\u2192 6 application(s) found:\n  [1] A\n  [2] B\n"},
      {R"({"applications":[{"name":"no id"},{"id":"no name"},{}]})",
       "\n\u2192 3 application(s) found:\n  [<nil>] no id\n  [no name] <nil>\n  [<nil>] <nil>\n"},
      {R"({"applications":[{"id":1000000,"name":{"b":true,"a":[1.5,null]}}]})",
       "\n\u2192 1 application(s) found:\n  [1e+06] map[a:[1.5 <nil>] b:true]\n"},
      {R"({"applications":{"id":1}})", ""},
      {R"({"applications":"foo"})", ""},
      {R"({"applications":null})", ""},
      {R"({"apps":[]})", ""},
      {"null", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applicationLines(answer(c.answer)), c.lines) << c.answer;
}

}  // namespace
}  // namespace norvane
