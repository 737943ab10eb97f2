#include "platform/http/redaction.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(RedactionTest, UrlPasswordsBecomeStars) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"GET https://bob:hunter2pw@api.example.com/health",
       "GET https://bob:***@api.example.com/health"},
      {"https://bob:pw@host", "https://bob:***@host"},
      {"https://bob:p@ss@host:8443?x=1", "https://bob:***@host:8443?x=1"},  // the last "@"
      {"https://bob:pw@[::1]:8443/", "https://bob:***@[::1]:8443/"},
      {"https://a@b:pw@host/", "https://a@b:***@host/"},
      {"https://bob@host/a", "https://bob@host/a"},    // no password
      {"https://bob:@host/a", "https://bob:@host/a"},  // an empty one
      {"https://bob@host/a:b@c", "https://bob@host/a:b@c"},
      {R"(Get "https://u:secret@a.io/x": stopped)", R"(Get "https://u:***@a.io/x": stopped)"},
      {R"(parse "https://u:pw@a b": Bad hostname)", R"(parse "https://u:***@a b": Bad hostname)"},
      {R"(Get "https://h/": bad Location "https://u:pw@h/x": Bad hostname@x)",
       R"(Get "https://h/": bad Location "https://u:***@h/x": Bad hostname@x)"},
      {"< location: https://bob:hunter2pw@h/x", "< location: https://bob:***@h/x"},
      {R"(< link: <https://a:pw@c/x>; rel="next", <https://d/e@f>; rel="prev")",
       R"(< link: <https://a:***@c/x>; rel="next", <https://d/e@f>; rel="prev")"},
      // Outside quotes a URL runs to the end of the text, so a later one is hidden with it.
      {"to http://a:b@c and https://d:e@f/", "to http://a:***@f/"},
      // A password may hold "@": an "@" in the path hides the host with the password.
      {"https://bob:pw@host/a@b", "https://bob:***@b"},
      {"no url here: a@b", "no url here: a@b"},
      {"://:x@", "://:***@"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactUrlPasswords(c.in), c.out) << c.in;
}

TEST(RedactionTest, NoCharacterOfAPasswordEndsIt) {
  // Each as a user writes it, and as %q shows it inside a failure text.
  struct Case {
    std::string written, quoted;
  } characters[] = {
      {"/", "/"}, {"#", "#"}, {"?", "?"},    {"@", "@"},   {":", ":"},         {"\"", "\\\""},
      {"'", "'"}, {" ", " "}, {"\t", "\\t"}, {"<>", "<>"}, {"/9@x/", "/9@x/"}, {"\\", "\\\\"},
  };
  for (const auto& c : characters) {
    const std::string password = "pa" + c.written + "ssSECRET1";
    const std::string quoted = "pa" + c.quoted + "ssSECRET1";
    EXPECT_EQ(redactUrlPasswords("GET http://bob:" + password + "@127.0.0.1:8080/health\n"),
              "GET http://bob:***@127.0.0.1:8080/health\n")
        << c.written;
    EXPECT_EQ(redactUrlPasswords(R"(parse "http://bob:)" + quoted +
                                 R"(@127.0.0.1:8080//health": Port number was not a decimal)"),
              R"(parse "http://bob:***@127.0.0.1:8080//health": Port number was not a decimal)")
        << c.written;
    EXPECT_EQ(redactUrlPasswords("< location: https://bob:" + password + "@h/x?y=1"),
              "< location: https://bob:***@h/x?y=1")
        << c.written;
  }
}

TEST(RedactionTest, UrlsWithoutAPasswordShowAsTheyAre) {
  const std::string texts[] = {
      "https://host:8443/@scope/pkg",
      "https://host:8443?u=a@b",
      "https://host:8443#a@b",
      "https://[::1]:8443/a@b",
      "https://host/a?u=x:y@z",
      "https://host/a/b:c@d",
      R"(Get "https://host:8443/a@b": failed at x:y@z)",
      "following the 302 redirect to https://host:8443 without Authorization",
      // Digits before the first "/" read as a port, as the URL parser reads them: this sends
      // to host "bob", port 1234, and shows so.
      "https://bob:1234/5678@host/",
  };
  for (const std::string& text : texts)
    EXPECT_EQ(redactUrlPasswords(text), text);
}

TEST(RedactionTest, SecretsLongEnoughAreMaskedEverywhere) {
  const std::vector<std::string> secrets{"nvk_0123456789", "short"};
  EXPECT_EQ(maskSecrets("< x-echo: Bearer nvk_0123456789, nvk_0123456789", secrets),
            "< x-echo: Bearer ***, ***");
  EXPECT_EQ(maskSecrets("a short word", secrets), "a short word");
  EXPECT_EQ(maskSecrets("nvk_0123456789nvk_0123456789", secrets), "******");
  EXPECT_EQ(maskSecrets("nothing", {}), "nothing");
  EXPECT_EQ(maskSecrets("nvk_012345678", secrets), "nvk_012345678");

  std::string inPlace = "nvk_0123456789: no such token nvk_0123456789";
  inPlace.resize(maskSecretsInPlace(inPlace, secrets));
  EXPECT_EQ(inPlace, "***: no such token ***");
}

}  // namespace
}  // namespace platform::http
