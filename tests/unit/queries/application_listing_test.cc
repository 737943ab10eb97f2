/*
 * Checks how a list of applications is turned into text and how the whole listing operation
 * behaves. The first test feeds parsed answers straight to applicationLines, so it needs neither
 * console nor transport. The second runs doListApplications against a canned answer and compares
 * standard output, error output and the recorded request. The answer itself goes to standard
 * output, while the request line and the readable list go to error output.
 */
#include "queries/application_listing.h"

#include <gtest/gtest.h>

#include "support/operation_test.h"

namespace norvane {
namespace {

using namespace testing;  // the fixture and the shared answers and credentials

// Begins the expected error output of each case in the second test, even where no list follows.
const std::string kGetLine = "GET https://api.norvane.cloud/applications\n";

// The count is the length of the array, while lines are written for its objects alone: six
// elements with two objects give "6 application(s)" and two lines. A missing id or name shows as
// <nil>, large numbers take exponent form, and map keys are sorted. If "applications" is absent or
// not an array, the text is empty, unlike an empty array, which still reports 0.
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
    EXPECT_EQ(applicationLines(jsonAnswer(c.answer)), c.lines) << c.answer;
}

TEST(ApplicationListingTest, WritesTheAnswerThenTheList) {
  struct Case {
    std::string body;
    bool pretty;
    std::string out, err;
  } cases[] = {
      {R"({"applications":[{"id":1,"name":"A"},{"id":"x2","name":"B"}]})", true,
       "{\n  \"applications\": [\n    {\n      \"id\": 1,\n      \"name\": \"A\"\n    },\n"
       "    {\n      \"id\": \"x2\",\n      \"name\": \"B\"\n    }\n  ]\n}\n",
       kGetLine + "\n\u2192 2 application(s) found:\n  [1] A\n  [x2] B\n"},
      {R"({"applications":[{"id":1000000}]})", false,
       R"({"applications":[{"id":1000000}]})"
       "\n",
       kGetLine + "\n\u2192 1 application(s) found:\n  [1e+06] <nil>\n"},
      {"null", true, "null\n", kGetLine},
      {R"({"applications":"none"})", false,
       R"({"applications":"none"})"
       "\n",
       kGetLine},
  };
  for (const auto& c : cases) {
    Fixture f({FakeAnswer::ok(c.body)});
    // The pretty flag affects standard output alone. An id of 1000000 keeps its digits there but
    // reads 1e+06 in the list.
    auto answer = doListApplications(
        f.runtime, {.credentials = {"nvk_t", "", ""}, .timeoutSeconds = 30, .pretty = c.pretty});
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(f.console.outText(), c.out) << c.body;
    EXPECT_EQ(f.console.errText(), c.err) << c.body;
    const auto& seen = f.transports.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.url, "https://api.norvane.cloud/applications");
    EXPECT_EQ(seen.headers, (http::Headers{{"Authorization", "Bearer nvk_t"}}));
    EXPECT_EQ(seen.body, std::nullopt);
  }
}

}  // namespace
}  // namespace norvane
