// Credential redaction. A textual scan rather than a URL parser: the texts shown hold URLs
// that did not parse, and URLs inside quotes and sentences. A password may hold any character
// ("/", "#", "?", "@", ":", quotes, blanks), so no character inside it may end the scan: the
// password runs to the last "@" of its URL, and where the URL ends is told by what stands
// before it.
#include "platform/http/redaction.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/http/uri_reference.h"

namespace platform::http {
namespace {

constexpr std::string_view kMask = "***";

// What ends the user name before a password's colon: the colon, and what a user name cannot
// hold (the end of the authority, an IPv6 address's brackets, quotes and white space).
constexpr std::string_view kUserNameEnds = ":/?#[]\"<> \t\r\n";

// The end of the URL whose "://" is at `separator`: for a URL in double quotes, the closing
// quote (a backslash escapes the character after it, as %q writes a quote inside); in angle
// brackets, the ">"; else the end of the text.
std::size_t urlEnd(std::string_view text, std::size_t separator) {
  std::size_t scheme = separator;
  while (scheme > 0 && isSchemeCharacter(text[scheme - 1]))
    --scheme;
  const char opening = scheme > 0 ? text[scheme - 1] : '\0';
  if (opening == '<')
    return std::min(text.find('>', separator), text.size());
  if (opening != '"')
    return text.size();
  for (std::size_t i = separator + 3; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i;
  }
  return text.size();
}

// A port as the URL parser takes it: decimal digits, at most 65535.
bool isPort(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
         value <= 65535;
}

// Where in `url`, the text after "://", the colon that begins a password stands: the one after
// the user name, unless a port follows it ("host:8443/a@b").
std::optional<std::size_t> passwordColon(std::string_view url) {
  const std::size_t colon = url.find_first_of(kUserNameEnds);
  if (colon == std::string_view::npos || url[colon] != ':')
    return std::nullopt;
  const std::string_view afterColon = url.substr(colon + 1);
  if (isPort(afterColon.substr(0, afterColon.find_first_of("/?#"))))
    return std::nullopt;
  return colon;
}

}  // namespace

// Each scan moves on past what it read (the hidden password, or a URL that holds none), so a
// server's header full of "://" costs one pass, not one per URL.
std::string redactUrlPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t separator = text.find("://"); separator != std::string_view::npos;) {
    const std::size_t start = separator + 3;
    std::size_t next = start;
    if (const auto colon = passwordColon(text.substr(start))) {
      const std::size_t end = urlEnd(text, separator);
      const std::size_t at = text.substr(start, end - start).rfind('@');
      if (at != std::string_view::npos && at > *colon + 1) {
        out.append(text.substr(done, start + *colon + 1 - done));
        out.append(kMask);
        done = start + at;
        next = done;
      } else {
        // No "@" after the colon, or an empty password: no URL inside this one has a password.
        next = end;
      }
    }
    separator = text.find("://", next);
  }
  out.append(text.substr(done));
  return out;
}

std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  out.resize(maskSecretsInPlace(out, secrets));
  return out;
}

// One pass per secret, the text moved down over the bytes each mask saves. glibc's memmem
// finds a secret in linear time whatever the text holds, where a search for the first byte
// and a comparison at each would crawl through a text full of that byte.
std::size_t maskSecretsInPlace(std::span<char> text, const std::vector<std::string>& secrets) {
  std::size_t size = text.size();
  for (const std::string& secret : secrets) {
    if (secret.size() < kShortestMaskedSecret || secret.size() > size)
      continue;
    char* const end = text.data() + size;
    char* read = text.data();
    char* write = read;
    for (;;) {
      auto* found = static_cast<char*>(
          ::memmem(read, static_cast<std::size_t>(end - read), secret.data(), secret.size()));
      char* const kept = found != nullptr ? found : end;
      if (write != read)
        std::memmove(write, read, static_cast<std::size_t>(kept - read));
      write += kept - read;
      if (found == nullptr)
        break;
      std::memcpy(write, kMask.data(), kMask.size());
      write += kMask.size();
      read = found + secret.size();
    }
    size = static_cast<std::size_t>(write - text.data());
  }
  return size;
}

}  // namespace platform::http
