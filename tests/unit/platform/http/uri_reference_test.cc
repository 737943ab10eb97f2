/*
 * Checks how URI references are split and resolved as text, with tables of inputs and exact
 * outputs. A reference is cut into scheme, authority, path, query and fragment, where an absent
 * part differs from an empty one. Resolving fills the absent parts from the base and removes dot
 * segments from the path. The expected strings keep the spelling of the input, such as an
 * upper-case scheme.
 */
#include "platform/http/uri_reference.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

// RFC 3986 sections 5.4.1 and 5.4.2, whole, with the base's scheme made https.
TEST(UriReferenceTest, ResolvesTheRfcExamples) {
  // A relative path replaces what follows the base's last slash: g drops d;p and gives /b/c/g,
  // while ../g drops c as well. The query q survives when the reference brings no authority, path
  // or query of its own, as with #s; ?y keeps the path d;p but replaces q.
  const std::string base = "https://a/b/c/d;p?q";
  struct Case {
    std::string reference, target;
  } cases[] = {
      // Normal examples.
      {"g:h", "g:h"},
      {"g", "https://a/b/c/g"},
      {"./g", "https://a/b/c/g"},
      {"g/", "https://a/b/c/g/"},
      {"/g", "https://a/g"},
      {"//g", "https://g"},
      {"?y", "https://a/b/c/d;p?y"},
      {"g?y", "https://a/b/c/g?y"},
      {"#s", "https://a/b/c/d;p?q#s"},
      {"g#s", "https://a/b/c/g#s"},
      {"g?y#s", "https://a/b/c/g?y#s"},
      {";x", "https://a/b/c/;x"},
      {"g;x", "https://a/b/c/g;x"},
      {"g;x?y#s", "https://a/b/c/g;x?y#s"},
      {"", "https://a/b/c/d;p?q"},
      {".", "https://a/b/c/"},
      {"./", "https://a/b/c/"},
      {"..", "https://a/b/"},
      {"../", "https://a/b/"},
      {"../g", "https://a/b/g"},
      {"../..", "https://a/"},
      {"../../", "https://a/"},
      {"../../g", "https://a/g"},
      // Abnormal examples.
      {"../../../g", "https://a/g"},
      {"../../../../g", "https://a/g"},
      {"/./g", "https://a/g"},
      {"/../g", "https://a/g"},
      {"g.", "https://a/b/c/g."},
      {".g", "https://a/b/c/.g"},
      {"g..", "https://a/b/c/g.."},
      {"..g", "https://a/b/c/..g"},
      {"./../g", "https://a/b/g"},
      {"./g/.", "https://a/b/c/g/"},
      {"g/./h", "https://a/b/c/g/h"},
      {"g/../h", "https://a/b/c/h"},
      {"g;x=1/./y", "https://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "https://a/b/c/y"},
      {"g?y/./x", "https://a/b/c/g?y/./x"},
      {"g?y/../x", "https://a/b/c/g?y/../x"},
      {"g#s/./x", "https://a/b/c/g#s/./x"},
      {"g#s/../x", "https://a/b/c/g#s/../x"},
      {"https:g", "https:g"},  // the strict reading: a scheme makes a reference absolute
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveReference(base, c.reference), c.target) << c.reference;
}

TEST(UriReferenceTest, ResolvesAgainstBasesWithFragmentsAndEmptyPaths) {
  // A part that is present but empty still overrides the base: ? replaces ?q and leaves a bare
  // question mark, and ///x replaces the host a with an empty authority. A base with a host but no
  // path merges as if its path were /, so g becomes /g and not ag.
  struct Case {
    std::string base, reference, target;
  } cases[] = {
      {"https://a/p#s", "?y", "https://a/p?y"},
      {"https://a/p?q#s", "#f", "https://a/p?q#f"},
      {"https://a/p?q#s", "#", "https://a/p?q#"},
      {"https://a/p?q#s", "", "https://a/p?q"},
      {"https://a/b/c?q", "#", "https://a/b/c?q#"},
      {"https://a", "g", "https://a/g"},
      {"https://a?q", "?", "https://a?"},
      {"https://a/b", "///x", "https:///x"},
      {"https://a/b", "HTTPS://X/../y", "HTTPS://X/y"},
      {"https://a/b/", "1x:y", "https://a/b/1x:y"},  // no scheme starts with a digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveReference(c.base, c.reference), c.target) << c.base << " + " << c.reference;
}

TEST(UriReferenceTest, SplitsIntoPresentAndAbsentComponents) {
  const UriReference full = splitReference("https://u@h:1/p?q#f");
  EXPECT_EQ(full.scheme, "https");
  EXPECT_EQ(full.authority, "u@h:1");
  EXPECT_EQ(full.path, "/p");
  EXPECT_EQ(full.query, "q");
  EXPECT_EQ(full.fragment, "f");
  // The delimiters are there with nothing after them, so these parts must hold an empty string. An
  // absent optional compares unequal to "", so the checks fail if presence is lost.
  const UriReference empty = splitReference("https:///x?#");
  EXPECT_EQ(empty.authority, "");
  EXPECT_EQ(empty.path, "/x");
  EXPECT_EQ(empty.query, "");
  EXPECT_EQ(empty.fragment, "");
  const UriReference none = splitReference("https:/x");
  EXPECT_FALSE(none.authority);
  EXPECT_FALSE(none.query);
  EXPECT_FALSE(none.fragment);
}

TEST(UriReferenceTest, FindsTheHostOfAnAuthority) {
  // User information ends at the last @, so a@b@h gives h. Colons inside brackets belong to the
  // address, and an unclosed bracket leaves the text whole.
  struct Case {
    std::string authority, host;
  } cases[] = {
      {"h", "h"},       {"h:443", "h"}, {"u:pw@h:1", "h"}, {"[::1]:8443", "[::1]"},
      {"[::1", "[::1"}, {"", ""},       {":443", ""},      {"u@", ""},
      {"u@:1", ""},     {"a@b@h", "h"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(authorityHost(c.authority), c.host) << c.authority;
}

TEST(UriReferenceTest, RemovesDotSegments) {
  // In /a//../b the .. removes the empty segment between the two slashes, which leaves /a/ for b
  // to follow.
  struct Case {
    std::string path, cleaned;
  } cases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/..", "/"},
      {"/.", "/"},
      {"..", ""},
      {"/a/..", "/"},
      {"a/..", "/"},  // RFC 3986's algorithm keeps the slash that follows the dropped segment
      {"/a//../b", "/a/b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(removeDotSegments(c.path), c.cleaned) << c.path;
}

}  // namespace
}  // namespace platform::http
