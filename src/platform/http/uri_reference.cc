// Reference resolution by the letter of RFC 3986: libcurl's URL API (7.88) resolves "#f" to the
// base's directory, keeps a base fragment in front of a new query and reads "https:///x" as
// host x, so the resolving is done here and libcurl only parses the result.
#include "platform/http/uri_reference.h"

#include <algorithm>

namespace platform::http {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of the scheme at the start of `text` (ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
// followed by ":"), or 0 when it has none.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !isAlpha(text[0]))
    return 0;
  std::size_t i = 1;
  while (i < text.size() && isSchemeCharacter(text[i]))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// Cuts the text up to the first of `stops` (or all of it) from the front of `rest`.
std::string_view takeUntil(std::string_view& rest, std::string_view stops) {
  const std::size_t end = std::min(rest.find_first_of(stops), rest.size());
  const std::string_view taken = rest.substr(0, end);
  rest.remove_prefix(end);
  return taken;
}

// Drops the last segment of `output`, with the "/" in front of it.
void dropLastSegment(std::string& output) {
  const std::size_t slash = output.rfind('/');
  output.erase(slash == std::string::npos ? 0 : slash);
}

std::string merge(const UriReference& base, std::string_view path) {
  if (base.authority && base.path.empty())
    return "/" + std::string(path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos)
    return std::string(path);
  return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

struct Target {
  std::optional<std::string_view> scheme, authority;
  std::string path;
  std::optional<std::string_view> query, fragment;
};

std::string recompose(const Target& target) {
  std::string text;
  if (target.scheme)
    text.append(*target.scheme).append(":");
  if (target.authority)
    text.append("//").append(*target.authority);
  text += target.path;
  if (target.query)
    text.append("?").append(*target.query);
  if (target.fragment)
    text.append("#").append(*target.fragment);
  return text;
}

}  // namespace

bool isSchemeCharacter(char c) {
  return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

UriReference splitReference(std::string_view text) {
  UriReference parts;
  std::string_view rest = text;
  if (const std::size_t length = schemeLength(rest); length > 0) {
    parts.scheme = rest.substr(0, length);
    rest.remove_prefix(length + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    parts.authority = takeUntil(rest, "/?#");
  }
  parts.path = takeUntil(rest, "?#");
  if (rest.starts_with('?')) {
    rest.remove_prefix(1);
    parts.query = takeUntil(rest, "#");
  }
  if (rest.starts_with('#'))
    parts.fragment = rest.substr(1);
  return parts;
}

std::string_view authorityHost(std::string_view authority) {
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('['))
    return authority.substr(0, std::min(authority.find(']'), authority.size() - 1) + 1);
  return authority.substr(0, authority.find(':'));
}

std::string removeDotSegments(std::string_view path) {
  std::string output;
  std::string_view input = path;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);  // "/./x" leaves "/x"
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment(output);
    } else if (input == "/..") {
      input = "/";
      dropLastSegment(output);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const std::size_t end = std::min(input.find('/', 1), input.size());
      output.append(input.substr(0, end));
      input.remove_prefix(end);
    }
  }
  return output;
}

std::string resolveReference(std::string_view baseText, std::string_view referenceText) {
  const UriReference base = splitReference(baseText);
  const UriReference reference = splitReference(referenceText);
  Target target;
  target.fragment = reference.fragment;
  if (reference.scheme) {
    target.scheme = reference.scheme;
    target.authority = reference.authority;
    target.path = removeDotSegments(reference.path);
    target.query = reference.query;
    return recompose(target);
  }
  target.scheme = base.scheme;
  if (reference.authority) {
    target.authority = reference.authority;
    target.path = removeDotSegments(reference.path);
    target.query = reference.query;
    return recompose(target);
  }
  target.authority = base.authority;
  if (reference.path.empty()) {
    target.path = std::string(base.path);
    target.query = reference.query ? reference.query : base.query;
  } else {
    target.path = removeDotSegments(reference.path.starts_with('/') ? std::string(reference.path)
                                                                    : merge(base, reference.path));
    target.query = reference.query;
  }
  return recompose(target);
}

}  // namespace platform::http
