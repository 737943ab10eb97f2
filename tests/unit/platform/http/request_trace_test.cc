#include "platform/http/request_trace.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(HttpTraceTest, ShortensCredentialsAndNothingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Authorization: Bearer nvk_sandbox_demo", "Authorization: Bearer nvk_..."},
      {"authorization: bearer abcdefgh", "authorization: bearer abcd..."},  // HTTP/2 lower case
      {"Authorization:Bearer   abcde", "Authorization: Bearer abcd..."},
      {"Authorization: Bearer abcd", "Authorization: Bearer ..."},  // never the whole token
      {"Authorization: Bearer ab", "Authorization: Bearer ..."},
      {"Authorization: Bearer ", "Authorization: ..."},
      {"Authorization: Bearer \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9x",
       "Authorization: Bearer \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9..."},  // characters, not bytes
      // Stray continuation bytes start no character: none to show (text::utf8 would count 5).
      {"Authorization: Bearer \x80\x80\x80\x80\x80", "Authorization: Bearer ..."},
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic ..."},
      {"Authorization: nvk_no_scheme", "Authorization: ..."},
      {"Proxy-Authorization: Basic dXNlcjpwYXNz", "Proxy-Authorization: Basic ..."},
      {"X-Authorization: Bearer nvk_abcdef", "X-Authorization: Bearer nvk_abcdef"},
      {"Cookie: sid=abc123; theme=dark", "Cookie: sid=***; theme=***"},
      {"cookie: lonevalue", "cookie: ***"},
      {"Set-Cookie: sid=abc123; Path=/; HttpOnly", "Set-Cookie: sid=***; Path=/; HttpOnly"},
      {"set-cookie: sid=a=b", "set-cookie: sid=***"},
      {"Set-Cookie:", "Set-Cookie: ***"},
      {"Content-Type: application/json", "Content-Type: application/json"},
      {"GET /health HTTP/1.1", "GET /health HTTP/1.1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shortenCredentials(c.in), c.out) << c.in;
}

TEST(HttpTraceTest, SplitsHeaderBlocksIntoShownLines) {
  EXPECT_EQ(
      headerLines("GET /logs HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer nvk_secret\r\n\r\n"),
      (std::vector<std::string>{"GET /logs HTTP/1.1", "Host: a", "Authorization: Bearer nvk_..."}));
  EXPECT_EQ(headerLines("HTTP/2 200 \r\n"), std::vector<std::string>{"HTTP/2 200"});
  EXPECT_EQ(headerLines("\r\n"), std::vector<std::string>{});
  EXPECT_EQ(headerLines("no line end"), std::vector<std::string>{"no line end"});
}

TEST(HttpTraceTest, LinesAreMarkedAndCannotSteerTheTerminal) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"proxy: none", "* proxy: none\n"},
      {"", "* \n"},
      {"a\tb", "* a\tb\n"},
      {"X-Evil: \x1b]0;title\x07", "* X-Evil: \\x1b]0;title\\x07\n"},
      {std::string("nul\0cr\rdel\x7f", 11), "* nul\\x00cr\\x0ddel\\x7f\n"},
      {"caf\xC3\xA9", "* caf\xC3\xA9\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(traceLine(c.in), c.out);
}

TEST(HttpTraceTest, EventsAndHeadersGoToTheSink) {
  std::string written;
  const HttpTrace trace([&](std::string_view line) { written += line; });
  trace.event("trying 127.0.0.1 port 443");
  trace.headers(HttpTrace::Direction::sent, "GET / HTTP/2\r\nauthorization: Bearer nvk_123456\r\n");
  trace.headers(HttpTrace::Direction::received, "HTTP/2 200\r\n");
  EXPECT_EQ(written,
            "* trying 127.0.0.1 port 443\n"
            "* > GET / HTTP/2\n"
            "* > authorization: Bearer nvk_...\n"
            "* < HTTP/2 200\n");
}

TEST(HttpTraceTest, SecretsAndUrlPasswordsNeverReachTheSink) {
  std::string written;
  const HttpTrace trace([&](std::string_view line) { written += line; }, {"nvk_0123456789"});
  trace.event("following the 302 redirect to https://bob:hunter2pw@h/x?t=nvk_0123456789");
  trace.headers(HttpTrace::Direction::received,
                "location: https://bob:hunter2pw@h/x\r\nx-echo: Bearer nvk_0123456789\r\n");
  EXPECT_EQ(written,
            "* following the 302 redirect to https://bob:***@h/x?t=***\n"
            "* < location: https://bob:***@h/x\n"
            "* < x-echo: Bearer ***\n");
}

TEST(HttpTraceTest, MillisecondsWithOneDecimal) {
  EXPECT_EQ(millisecondsText(0), "0.0 ms");
  EXPECT_EQ(millisecondsText(850), "0.8 ms");
  EXPECT_EQ(millisecondsText(12'345), "12.3 ms");
  EXPECT_EQ(millisecondsText(1'520'000), "1520.0 ms");
}

}  // namespace
}  // namespace platform::http
