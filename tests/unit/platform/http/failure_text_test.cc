#include "platform/http/failure_text.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

using namespace std::chrono_literals;

TEST(FailureTextTest, WordsEachKind) {
  struct Case {
    FailureKind kind;
    std::chrono::milliseconds limit;
    std::string_view text;
  } cases[] = {
      {FailureKind::overallLimitAwaitingHead, 0ms,
       "overall time limit exceeded while awaiting response headers"},
      {FailureKind::overallLimitReadingBody, 0ms,
       "overall time limit exceeded while reading the response body"},
      {FailureKind::connectLimit, 30s, "timeout: no TCP connection after 30s"},
      {FailureKind::tlsHandshakeLimit, 10s, "TLS handshake timeout after 10s"},
      {FailureKind::tlsHandshakeLimit, 1500ms, "TLS handshake timeout after 1s"},
      {FailureKind::headCut, 0ms, "connection closed before the response headers ended"},
      {FailureKind::responseHeadTooLarge, 0ms, "response header too large"},
      {FailureKind::requestHeadTooLarge, 0ms,
       "request header block too large for HTTP/2 (over 65536 bytes)"},
      {FailureKind::notSentAgain, 0ms,
       "connection closed before any answer; the request was not sent again"},
      {FailureKind::outOfMemory, 0ms, "out of memory"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failureText(c.kind, c.limit), c.text);
}

TEST(FailureTextTest, WordsTheCausesThatNameSomething) {
  EXPECT_EQ(unsupportedSchemeText("ftp"), "unsupported protocol scheme \"ftp\"");
  EXPECT_EQ(invalidHeaderText("Authorization"), "invalid header field \"Authorization\"");
  EXPECT_EQ(libraryStartText("out of memory"), "initialise libcurl: out of memory");
  EXPECT_EQ(
      badLocationText("https://bad host/", "parse \"https://bad host/\": Bad hostname"),
      R"(failed to parse Location header "https://bad host/": parse "https://bad host/": Bad hostname)");
  EXPECT_EQ(tooManyRedirectsText(10), "stopped after 10 redirects");
}

TEST(FailureTextTest, ASendFailureNamesMethodAndUrl) {
  struct Case {
    std::string_view method, url, text;
  } cases[] = {
      {"GET", "https://api.x.io/health", R"(Get "https://api.x.io/health": boom)"},
      {"post", "https://api.x.io/a", R"(Post "https://api.x.io/a": boom)"},
      {"DELETE", "https://x.io/\"q\"", R"(Delete "https://x.io/\"q\"": boom)"},
      {"", "/a", R"( "/a": boom)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sendFailureText(c.method, c.url, "boom"), c.text);
}

}  // namespace
}  // namespace platform::http
