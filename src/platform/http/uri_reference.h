// URI references as text: their five components and the resolution of a reference against an
// absolute base URI (RFC 3986, sections 3 and 5.2).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// The components of a URI reference; a component that is absent differs from one that is
// present and empty ("https:///x" has an empty authority, "/x" none).
struct UriReference {
  std::optional<std::string_view> scheme;  // without its ":"
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;     // without its "?"
  std::optional<std::string_view> fragment;  // without its "#"
};

// True for a character a scheme may hold after its first letter: ALPHA, DIGIT, "+", "-", ".".
bool isSchemeCharacter(char c);

// Splits `text` at the first ":" (when what comes before it is a scheme), "//", "?" and "#".
// Never fails: any text is some reference. The parts point into `text`.
UriReference splitReference(std::string_view text);

// The host named by `authority`: without user information and port, an IPv6 literal with its
// brackets. Empty when it names none.
std::string_view authorityHost(std::string_view authority);

// `path` with its "." and ".." segments removed as references are resolved.
std::string removeDotSegments(std::string_view path);

// The target URI of `reference` resolved against the absolute `base`, by the strict algorithm:
// a reference with a scheme stands for itself. The result keeps the reference's fragment (a
// request never sends it). Never fails; whether the result is a usable URL is the parser's call.
std::string resolveReference(std::string_view base, std::string_view reference);

}  // namespace platform::http
