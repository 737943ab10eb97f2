#include "platform/http/redirect.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(RedirectTest, OnlyTheFiveRedirectStatusesRedirect) {
  for (int status : {301, 302, 303, 307, 308})
    EXPECT_TRUE(isRedirect(status)) << status;
  for (int status : {200, 300, 304, 305, 306, 309, 400})
    EXPECT_FALSE(isRedirect(status)) << status;
}

TEST(RedirectTest, SeeOtherTurnsIntoAGetWhileTemporaryAndPermanentRepeat) {
  struct Case {
    int status;
    std::string_view method, next;
    bool keepsBody;
  } cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false},  {303, "PUT", "GET", false},
      {303, "GET", "GET", false},  {302, "HEAD", "HEAD", false}, {307, "POST", "POST", true},
      {308, "PUT", "PUT", true},   {307, "HEAD", "HEAD", true},
  };
  for (const auto& c : cases) {
    const RedirectedMethod redirected = redirectedMethod(c.status, c.method);
    EXPECT_EQ(redirected.method, c.next) << c.status << " " << c.method;
    EXPECT_EQ(redirected.keepsBody, c.keepsBody) << c.status << " " << c.method;
  }
}

TEST(RedirectTest, AuthorizationStaysOnTheFirstHostAndUnderItOverHttps) {
  struct Case {
    std::string_view first, previous, next;
    bool dropped;
    HopHeaders headers;
  } cases[] = {
      // Same host, another port, a name under the first host: kept.
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://api.x.io/q",
       false,
       {true, "https://api.x.io/p"}},
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://api.x.io:8443/q",
       false,
       {true, "https://api.x.io/p"}},
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://eu.api.x.io/q",
       false,
       {true, "https://api.x.io/p"}},
      // Another host, the first host's parent, a look-alike name: dropped.
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://cdn.other.io/q",
       false,
       {false, "https://api.x.io/p"}},
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://x.io/q",
       false,
       {false, "https://api.x.io/p"}},
      {"https://api.x.io/p",
       "https://api.x.io/p",
       "https://evilapi.x.io/q",
       false,
       {false, "https://api.x.io/p"}},
      // Back on the first host after leaving it: still dropped.
      {"https://api.x.io/p",
       "https://cdn.other.io/b",
       "https://api.x.io/c",
       true,
       {false, "https://cdn.other.io/b"}},
      // https to http, even on the same host: dropped, and no Referer.
      {"https://api.x.io/p", "https://api.x.io/p", "http://api.x.io/q", false, {false, {}}},
      // Back to https after a plain hop: Authorization stays dropped, Referer names the plain URL.
      {"https://api.x.io/p",
       "http://api.x.io/a",
       "https://api.x.io/b",
       true,
       {false, "http://api.x.io/a"}},
      // A chain that began on http keeps Authorization on http.
      {"http://api.x.io/p",
       "http://api.x.io/p",
       "http://eu.api.x.io/q",
       false,
       {true, "http://api.x.io/p"}},
      // The Referer never holds user name and password.
      {"https://u:pw@api.x.io/p",
       "https://u:pw@api.x.io/p",
       "https://api.x.io/q",
       false,
       {true, "https://api.x.io/p"}},
  };
  for (const auto& c : cases) {
    const Url first = *parseUrl(c.first), previous = *parseUrl(c.previous),
              next = *parseUrl(c.next);
    EXPECT_EQ(redirectHeaders(first, previous, next, c.dropped), c.headers)
        << c.first << " -> " << c.previous << " -> " << c.next;
  }
}

}  // namespace
}  // namespace platform::http
