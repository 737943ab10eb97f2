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
      {"https://bob@host/a", "https://bob@host/a"},          // no password
      {"https://bob:@host/a", "https://bob:@host/a"},        // an empty one
      {"https://host/a?u=x:y@z", "https://host/a?u=x:y@z"},  // "@" after the authority
      {"https://host/a/b:c@d", "https://host/a/b:c@d"},
      {R"(Get "https://u:secret@a.io/x": stopped)", R"(Get "https://u:***@a.io/x": stopped)"},
      {"to http://a:b@c and https://d:e@f/", "to http://a:***@c and https://d:***@f/"},
      {R"(parse "https://u:pw@a b": Bad hostname)", R"(parse "https://u:***@a b": Bad hostname)"},
      {"< location: https://bob:hunter2pw@h/x", "< location: https://bob:***@h/x"},
      {"no url here: a@b", "no url here: a@b"},
      {"://:x@", "://:***@"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactUrlPasswords(c.in), c.out) << c.in;
}

TEST(RedactionTest, SecretsLongEnoughAreMaskedEverywhere) {
  const std::vector<std::string> secrets{"nvk_0123456789", "short"};
  EXPECT_EQ(maskSecrets("< x-echo: Bearer nvk_0123456789, nvk_0123456789", secrets),
            "< x-echo: Bearer ***, ***");
  EXPECT_EQ(maskSecrets("a short word", secrets), "a short word");
  EXPECT_EQ(maskSecrets("nvk_0123456789nvk_0123456789", secrets), "******");
  EXPECT_EQ(maskSecrets("nothing", {}), "nothing");
}

}  // namespace
}  // namespace platform::http
