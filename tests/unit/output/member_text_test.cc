/*
 * Checks how one member of a JSON answer is turned into text for display.
 */
#include "output/member_text.h"

#include <gtest/gtest.h>

#include "support/fake_runtime.h"

namespace norvane {
namespace {

using testing::jsonAnswer;

// Text comes out without quotes. A large number takes exponent form, so 12345678 reads
// 1.2345678e+07.
TEST(MemberTextTest, MissingMembersAndNonObjectsReadLikeNull) {
  struct Case {
    std::string answer, key, text;
  } cases[] = {
      {R"({"id":"dep-9"})", "id", "dep-9"},
      {R"({"id":12345678})", "id", "1.2345678e+07"},
      {R"({"id":null})", "id", "<nil>"},
      {R"({"other":1})", "id", "<nil>"},
      {"null", "id", "<nil>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(memberText(jsonAnswer(c.answer).value(), c.key), c.text) << c.answer;
  EXPECT_EQ(memberText(json::Value(), "id"), "<nil>");
}

}  // namespace
}  // namespace norvane
