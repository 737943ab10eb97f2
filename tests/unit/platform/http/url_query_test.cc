/*
 * Checks the encoding of query strings: single values are form-escaped byte by byte, and whole
 * lists of pairs are escaped, sorted by key and joined.
 */
#include "platform/http/url_query.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(UrlQueryTest, FormEscapesEveryByteButTheUnreservedOnes) {
  // A space becomes +, so a literal + must become %2B to stay distinct. The last input gives its
  // length because a plain literal would end at the zero byte.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a+b"},
      {"a+b&c=d/e?f#g%h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25h"},
      {"2024-01-01T00:00:00Z", "2024-01-01T00%3A00%3A00Z"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formEscape(c.in), c.out) << c.in;
}

TEST(UrlQueryTest, SortsPairsByKeyBytes) {
  // No pairs give an empty string, while an empty value keeps its equals sign.
  EXPECT_EQ(encodeQuery({}), "");
  EXPECT_EQ(encodeQuery({{"start", "1h"}, {"limit", "100"}, {"end", ""}, {"time_field", "a b"}}),
            "end=&limit=100&start=1h&time_field=a+b");
  // Upper case before lower case, equal keys in their given order, escaped keys.
  EXPECT_EQ(encodeQuery({{"b", "2"}, {"a", "z"}, {"B", "1"}, {"a", "y"}, {"k k", "v"}}),
            "B=1&a=z&a=y&b=2&k+k=v");
}

}  // namespace
}  // namespace platform::http
