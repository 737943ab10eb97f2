/*
 * Checks callService and exchange, which send one request with a token and turn the answer into a
 * JSON object, a response or a Failure. FakeRuntime plays back scripted answers in order and
 * records what was sent, so each test looks at both sides. Failures come in two forms: fatal ones
 * carry a finished message, while a refused status carries the code and the body. The body is read
 * before the status is judged, and the JSON is parsed only for an accepted status.
 */
#include "service/call_service.h"

#include <gtest/gtest.h>

#include "norvane.h"
#include "platform/json/writer.h"
#include "support/fake_runtime.h"

namespace norvane {
namespace {

using testing::FakeAnswer;

// Takes the scripted answers through the inherited constructor.
struct Fixture : testing::FakeRuntime {
  using FakeRuntime::FakeRuntime;

  // Builds a new client for each call with a limit of 30 seconds. The token is given both to the
  // client and to callService. The label "send log config" is what a failed exchange shows after
  // "ERROR: ".
  Expected<json::JsonObject, Failure> call(std::string token, std::string_view method,
                                           std::optional<std::string> body,
                                           std::span<const int> accepted = kStatusOk,
                                           std::string url = "https://api.norvane.cloud/x") {
    auto client = buildClient(runtime, {token, "", ""}, 30);
    return callService(*client, token,
                       {.method = method,
                        .url = std::move(url),
                        .body = std::move(body),
                        .failureLabel = "send log config",
                        .acceptedStatuses = accepted});
  }
};

// What counts is whether a body is present, not whether it has content: an empty string still
// brings Content-Type, while nullopt does not. An empty token leaves Authorization out altogether
// instead of sending a bare "Bearer". The headers are compared as a list, so their order matters
// too.
TEST(CallServiceTest, SetsContentTypeForABodyAndAuthorizationForAToken) {
  struct Case {
    std::string token, method;
    std::optional<std::string> body;
    http::Headers headers;
  } cases[] = {
      {"", "GET", std::nullopt, {}},
      {"nvk_t", "GET", std::nullopt, {{"Authorization", "Bearer nvk_t"}}},
      {"nvk_t",
       "POST",
       R"({"a":1})",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer nvk_t"}}},
      {"", "POST", "", {{"Content-Type", "application/json"}}},
  };
  for (const auto& c : cases) {
    Fixture f({FakeAnswer::ok(R"({"b":2})")});
    auto object = f.call(c.token, c.method, c.body);
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(json::toText(object->value(), json::Layout::compact), R"({"b":2})");
    const auto& seen = f.transports.requests().at(0);
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.url, "https://api.norvane.cloud/x");
    EXPECT_EQ(seen.headers, c.headers) << c.token << c.method;
    EXPECT_EQ(seen.body, c.body);
    // 30 seconds, in nanoseconds.
    EXPECT_EQ(seen.limitNanoseconds, 30'000'000'000);
    EXPECT_EQ(f.console.bothText(), "");
  }
}

TEST(CallServiceTest, ReportsEachFailureInItsOwnForm) {
  // `message` has three uses: the whole text of a fatal failure, the body of a refused status, or,
  // when it ends in ": ", just the prefix of a parse error. `status` stays 0 unless the server's
  // status is the reason for the failure.
  struct Case {
    FakeAnswer answer;
    std::string url;
    FailureForm form;
    std::string message;
    int status = 0;
  } cases[] = {
      {FakeAnswer::ok("{}"), "https://bad host/x", FailureForm::fatal,
       R"(ERROR: create request: parse "https://bad host/x": Bad hostname)"},
      {FakeAnswer::noAnswer("Connection refused"), "https://api.norvane.cloud/x",
       FailureForm::fatal,
       R"(ERROR: send log config: Post "https://api.norvane.cloud/x": Connection refused)"},
      // The body is read in full before the status is looked at.
      {FakeAnswer{500, {}, "par", std::nullopt, "unexpected EOF"}, "https://api.norvane.cloud/x",
       FailureForm::fatal, "ERROR: read response: unexpected EOF"},
      // A broken accepted text whose transfer fails too: the failed read is what is reported.
      {FakeAnswer::brokenBody("{} x", "unexpected EOF"), "https://api.norvane.cloud/x",
       FailureForm::fatal, "ERROR: read response: unexpected EOF"},
      // Cut off while the reading thread runs: the reader is dropped, its thread joined.
      {FakeAnswer::brokenBody(R"({"logs":")" + std::string(3 << 20, 'x'), "Connection reset"),
       "https://api.norvane.cloud/x", FailureForm::fatal, "ERROR: read response: Connection reset"},
      {FakeAnswer::withStatus(500, "<html>oops</html>"), "https://api.norvane.cloud/x",
       FailureForm::status, "<html>oops</html>", 500},
      {FakeAnswer::withStatus(202, "{}"), "https://api.norvane.cloud/x", FailureForm::status, "{}",
       202},
      {FakeAnswer::withStatus(302, "moved"), "https://api.norvane.cloud/x", FailureForm::status,
       "moved", 302},
      {FakeAnswer::ok(""), "https://api.norvane.cloud/x", FailureForm::fatal,
       "ERROR: parse response: "},
      {FakeAnswer::ok("[1]"), "https://api.norvane.cloud/x", FailureForm::fatal,
       "ERROR: parse response: "},
      {FakeAnswer::ok("OK"), "https://api.norvane.cloud/x", FailureForm::fatal,
       "ERROR: parse response: "},
      {FakeAnswer::ok("{} {}"), "https://api.norvane.cloud/x", FailureForm::fatal,
       "ERROR: parse response: "},
  };
  for (const auto& c : cases) {
    Fixture f({c.answer});
    auto object = f.call("nvk_t", "POST", "{}", kStatusOk, c.url);
    ASSERT_FALSE(object) << c.message;
    EXPECT_EQ(object.error().form, c.form) << c.message;
    EXPECT_EQ(object.error().httpStatus, c.status) << c.message;
    // The rest of a parse error is the decoder's wording, which these tests leave open; they ask
    // just that something follows the prefix.
    if (c.message.ends_with(": ")) {
      // The decoder's own description follows the fixed prefix.
      EXPECT_TRUE(object.error().message.starts_with(c.message)) << object.error().message;
      EXPECT_GT(object.error().message.size(), c.message.size());
    } else {
      EXPECT_EQ(c.form == FailureForm::status ? object.error().body.view() : object.error().message,
                c.message);
    }
    // The call was made with this token, so neither text that may reach a user can contain it.
    EXPECT_EQ(object.error().message.find("nvk_t"), std::string::npos);
    EXPECT_EQ(object.error().body.view().find("nvk_t"), std::string::npos);
  }
}

// A server may repeat the token in its error text, so each occurrence is replaced by ***, not just
// the first. Both entry points are tried, as exchange can be called without callService.
TEST(CallServiceTest, ARefusedBodyShowsAnEchoedTokenMasked) {
  const std::string token = "nvk_0123456789";
  const std::string body = "unknown token " + token + " (" + token + ")\n";
  Fixture called({FakeAnswer::withStatus(401, body)});
  auto object = called.call(token, "GET", std::nullopt);
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().body.view(), "unknown token *** (***)\n");

  Fixture exchanged({FakeAnswer::withStatus(503, body)});
  auto client = buildClient(exchanged.runtime, {token, "", ""}, 30);
  // exchange is called directly here because the fixture's call() goes through callService, which
  // would also parse the body.
  auto response = exchange(*client, token,
                           {.method = "GET",
                            .url = "https://api.norvane.cloud/health",
                            .failureLabel = "health check",
                            .acceptedStatuses = kStatusOk});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().httpStatus, 503);
  EXPECT_EQ(response.error().body.view(), "unknown token *** (***)\n");
}

// A bare null is accepted where an array such as [1] is refused, and white space around it does no
// harm. The result is a null object on which find() returns nullptr, so callers can look up keys
// without testing for null first.
TEST(CallServiceTest, AcceptsTheGivenStatusesAndTheNullObject) {
  Fixture f({FakeAnswer::withStatus(201, " null\n"), FakeAnswer::withStatus(200, "{}")});
  auto created = f.call("nvk_t", "POST", "{}", kStatusOkOrCreated);
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->isNull());
  EXPECT_EQ(created->find("deployment_id"), nullptr);
  // This call takes the second scripted answer, showing that 200 passes under the wider list as
  // well.
  EXPECT_TRUE(f.call("nvk_t", "POST", "{}", kStatusOkOrCreated));
}

// The accepted list here is the default for 200, so the status is judged on the final answer and
// not on the 303. The follow-up turns POST into GET and drops the body, but keeps the token on the
// same host.
TEST(CallServiceTest, FollowsA303WithAGetAndAcceptsItsAnswer) {
  Fixture f({FakeAnswer::redirect(303, "/result"), FakeAnswer::ok(R"({"done":true})")});
  auto object = f.call("nvk_t", "POST", R"({"a":1})");
  ASSERT_TRUE(object);
  const auto& requests = f.transports.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].body, std::nullopt);
  EXPECT_EQ(*http::findHeader(requests[1].headers, "Authorization"), "Bearer nvk_t");
}

}  // namespace
}  // namespace norvane
