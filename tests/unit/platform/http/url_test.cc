#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(UrlTest, ParsesAbsoluteUrls) {
  // The text keeps the host's case, while the separate host is lower-cased and loses IPv6
  // brackets, giving ::1. Without a port in the URL the scheme supplies one, 443 for https and 21
  // for ftp. Escapes added for raw bytes use lower-case hex here, %c3, whereas formEscape writes
  // %C3.
  struct Case {
    std::string in, text, scheme, host;
    int port;
  } cases[] = {
      {"https://api.norvane.cloud/health", "https://api.norvane.cloud/health", "https",
       "api.norvane.cloud", 443},
      {"HTTPS://API.Norvane.Cloud:8443/x?a=1", "https://API.Norvane.Cloud:8443/x?a=1", "https",
       "api.norvane.cloud", 8443},
      {"http://[::1]:80/", "http://[::1]:80/", "http", "::1", 80},
      {"https://h/a b", "https://h/a%20b", "https", "h", 443},
      {"https://h/caf\xC3\xA9", "https://h/caf%c3%a9", "https", "h", 443},
      {"ftp://files.example/x", "ftp://files.example/x", "ftp", "files.example", 21},
  };
  for (const auto& c : cases) {
    auto url = parseUrl(c.in);
    ASSERT_TRUE(url) << c.in << ": " << url.error();
    EXPECT_EQ(url->text, c.text);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
  }
}

TEST(UrlTest, RejectsMalformedUrlsWithTheTextQuoted) {
  const std::string inputs[] = {"", "api.norvane.cloud/health", "https://a b/",
                                std::string("https://h/\0x", 12), "https://h/\x01"};
  for (const std::string& in : inputs) {
    auto url = parseUrl(in);
    ASSERT_FALSE(url) << in;
    EXPECT_TRUE(url.error().starts_with("parse \"")) << url.error();
  }
  EXPECT_TRUE(parseUrl("https://h/\n").error().starts_with(R"(parse "https://h/\n": )"));
  // The parser takes "bob" for the host and "pa" for its port; the text hides what was meant.
  EXPECT_EQ(parseUrl("http://bob:pa/ss\"w@h/").error(),
            R"(parse "http://bob:***@h/": Port number was not a decimal number between 0 and )"
            "65535");
  EXPECT_EQ(resolveUrl(*parseUrl("https://h/"), "https://u:pw@a b").error(),
            R"(parse "https://u:***@a b": Bad hostname)");
}

TEST(UrlTest, HidesThePasswordInTheRedactedForm) {
  // The redacted form keeps the user name and masks the password. The referer drops the user
  // information altogether, and the fragment too, but keeps the query.
  auto url = parseUrl("https://user:hunter2@h/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->redacted, "https://user:***@h/x");
  EXPECT_EQ(refererText(*url), "https://h/x");
  EXPECT_EQ(refererText(*parseUrl("https://h/x?q#part")), "https://h/x?q");
  EXPECT_EQ(parseUrl("https://h/x")->redacted, "https://h/x");
}

TEST(UrlTest, ResolvesLocationsAgainstTheCurrentUrl) {
  const Url base = *parseUrl("https://api.example.com/a/b?q=1");
  // An empty fragment is dropped here: # gives the base unchanged, although resolveReference keeps
  // the bare #. The result is also normalised, so a space becomes %20 and a URL without a path
  // gains a slash.
  struct Case {
    std::string location, resolved;
  } cases[] = {
      {"/health", "https://api.example.com/health"},
      {"c", "https://api.example.com/a/c"},
      {"../c?x=y", "https://api.example.com/c?x=y"},
      {"?z=2", "https://api.example.com/a/b?z=2"},
      {"//cdn.example.net/f", "https://cdn.example.net/f"},
      {"http://other.example:8080/", "http://other.example:8080/"},
      {"#f", "https://api.example.com/a/b?q=1#f"},
      {"#", "https://api.example.com/a/b?q=1"},
      {"", "https://api.example.com/a/b?q=1"},
      {"../../../c d", "https://api.example.com/c%20d"},
      {"HTTPS://API.example.com", "https://API.example.com/"},
  };
  for (const auto& c : cases) {
    auto url = resolveUrl(base, c.location);
    ASSERT_TRUE(url) << c.location;
    EXPECT_EQ(url->text, c.resolved) << c.location;
  }
  // A fragment of the URL that received the Location never reaches the next one.
  EXPECT_EQ(resolveUrl(*parseUrl("https://h/p#s"), "?y")->text, "https://h/p?y");
  EXPECT_EQ(resolveUrl(*parseUrl("https://h/p?q#s"), "#f")->text, "https://h/p?q#f");
}

TEST(UrlTest, RefusesLocationsThatNameNoServerOrDoNotParse) {
  const Url base = *parseUrl("https://localhost:8443/a/b");
  // The message quotes the Location as it was received, not the resolved URL: ///x is reported as
  // ///x although its scheme comes from the base. An empty host must be an error and must not fall
  // back to the base's localhost.
  struct Case {
    std::string location, error;
  } cases[] = {
      {"https://bad host/", R"(parse "https://bad host/": Bad hostname)"},
      {"https:///localhost:8443/z",
       R"(parse "https:///localhost:8443/z": No host part in the URL)"},
      {"https:///x", R"(parse "https:///x": No host part in the URL)"},
      {"https:/x", R"(parse "https:/x": No host part in the URL)"},
      {"///x", R"(parse "///x": No host part in the URL)"},
      {"//user@:1/x", R"(parse "//user@:1/x": No host part in the URL)"},
      {"https:g", R"(parse "https:g": Unsupported number of slashes following scheme)"},
      {"x\ny", R"(parse "x\ny": Bad path)"},
  };
  for (const auto& c : cases) {
    auto url = resolveUrl(base, c.location);
    ASSERT_FALSE(url) << c.location << " gave " << url->text;
    EXPECT_EQ(url.error(), c.error);
  }
  for (const std::string text : {"https:///x", "HTTP:/x", "https://user@/x"})
    EXPECT_FALSE(parseUrl(text)) << text;
  // A file URL may lack a host, so the refusal above depends on the scheme.
  EXPECT_EQ(parseUrl("file:///etc/hosts")->host, "");
}

TEST(UrlTest, ComparesHostsByDomain) {
  // A subdomain must end in a dot followed by the parent. evilapi.example.com ends in the parent's
  // text but has no dot before it, and ::1 has a colon before the 1, so both are refused.
  struct Case {
    std::string host, parent;
    bool expected;
  } cases[] = {
      {"api.example.com", "api.example.com", true},
      {"eu.api.example.com", "api.example.com", true},
      {"example.com", "api.example.com", false},
      {"evilapi.example.com", "api.example.com", false},
      {"api.example.com.evil", "api.example.com", false},
      {"::1", "1", false},
      {"10.0.0.1", "10.0.0.1", true},
      {"x.10.0.0.1", "10.0.0.1", true},  // an IPv4 parent is compared as a name
  };
  for (const auto& c : cases)
    EXPECT_EQ(isDomainOrSubdomain(c.host, c.parent), c.expected) << c.host << " " << c.parent;
}

}  // namespace
}  // namespace platform::http
