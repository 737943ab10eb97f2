// Credential redaction. A textual scan rather than a URL parser: the texts shown hold URLs
// that did not parse, and URLs inside quotes and sentences.
#include "platform/http/redaction.h"

namespace platform::http {
namespace {

constexpr std::string_view kMask = "***";

bool endsAuthority(char c) {
  return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == ' ' || c == '\t' ||
         c == '\r' || c == '\n' || c == '<' || c == '>';
}

}  // namespace

std::string redactUrlPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    std::size_t end = start;
    while (end < text.size() && !endsAuthority(text[end]))
      ++end;
    const std::string_view authority = text.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
      continue;
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos || colon + 1 == at)
      continue;  // no password, or an empty one
    out.append(text.substr(done, start + colon + 1 - done));
    out.append(kMask);
    done = start + at;
  }
  out.append(text.substr(done));
  return out;
}

std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestMaskedSecret)
      continue;
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + kMask.size()))
      out.replace(at, secret.size(), kMask);
  }
  return out;
}

}  // namespace platform::http
