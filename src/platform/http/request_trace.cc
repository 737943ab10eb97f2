// Trace lines: what they hold and how credentials are shortened.
#include "platform/http/request_trace.h"

#include <cstdio>

#include "platform/base/ascii.h"
#include "platform/http/redaction.h"
#include "platform/text/utf8.h"

namespace platform::http {
namespace {

std::string_view trimBlanks(std::string_view text) {
  return base::trim(text, base::kBlanks, base::kBlanks);
}

// A bearer token shows its first four characters, counted by character starts so that stray
// continuation bytes never show as characters; every other credential shows nothing.
std::string shortenedCredential(std::string_view value) {
  constexpr std::size_t kShownCharacters = 4;
  const std::size_t blank = value.find_first_of(" \t");
  if (blank == std::string_view::npos)
    return "...";
  const std::string_view scheme = value.substr(0, blank);
  const std::string_view credential = trimBlanks(value.substr(blank));
  std::string shown(scheme);
  shown += ' ';
  if (base::equalsIgnoringCase(scheme, "Bearer") &&
      text::utf8::countCharacterStarts(credential) > kShownCharacters)
    shown += text::utf8::firstCharacterStarts(credential, kShownCharacters);
  return shown + "...";
}

enum class Cookies { all, first };

// "a=1; b=2" as "a=***; b=***" (Cookie), or "id=1; Path=/" as "id=***; Path=/" (Set-Cookie,
// whose later pairs are attributes). A pair without "=" is a value alone and shows as "***".
std::string maskedCookies(std::string_view value, Cookies which) {
  std::string shown;
  bool first = true;
  while (!value.empty() || first) {
    const std::size_t end = value.find(';');
    const std::string_view pair = trimBlanks(value.substr(0, end));
    value = end == std::string_view::npos ? std::string_view{} : value.substr(end + 1);
    if (!first)
      shown += "; ";
    if (first || which == Cookies::all) {
      const std::size_t equals = pair.find('=');
      shown += equals == std::string_view::npos ? std::string("***")
                                                : std::string(pair.substr(0, equals)) + "=***";
    } else {
      shown += pair;
    }
    first = false;
  }
  return shown;
}

}  // namespace

void HttpTrace::event(std::string_view text) const {
  write(text);
}

void HttpTrace::headers(Direction direction, std::string_view block) const {
  const std::string_view arrow = direction == Direction::sent ? "> " : "< ";
  for (const std::string& line : headerLines(block))
    write(std::string(arrow) + line);
}

// A server may echo the token or send a Location with a password in any header.
void HttpTrace::write(std::string_view text) const {
  sink_(traceLine(maskSecrets(redactUrlPasswords(text), secrets_)));
}

std::string traceLine(std::string_view text) {
  std::string line = "* ";
  line.reserve(text.size() + 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A server's header or certificate name must not steer the terminal.
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      line += escaped;
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

std::string shortenCredentials(std::string_view headerLine) {
  const std::size_t colon = headerLine.find(':');
  if (colon == std::string_view::npos)
    return std::string(headerLine);
  const std::string_view name = trimBlanks(headerLine.substr(0, colon));
  const std::string_view value = trimBlanks(headerLine.substr(colon + 1));
  if (base::equalsIgnoringCase(name, "Cookie"))
    return std::string(headerLine.substr(0, colon)) + ": " + maskedCookies(value, Cookies::all);
  if (base::equalsIgnoringCase(name, "Set-Cookie"))
    return std::string(headerLine.substr(0, colon)) + ": " + maskedCookies(value, Cookies::first);
  if (!base::equalsIgnoringCase(name, "Authorization") &&
      !base::equalsIgnoringCase(name, "Proxy-Authorization"))
    return std::string(headerLine);
  return std::string(headerLine.substr(0, colon)) + ": " +
         shortenedCredential(trimBlanks(headerLine.substr(colon + 1)));
}

std::vector<std::string> headerLines(std::string_view block) {
  std::vector<std::string> lines;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
    // Line ends go, and trailing blanks too: libcurl ends its HTTP/2 status line with one.
    line = base::trim(line, "", "\r \t");
    if (!line.empty())
      lines.push_back(shortenCredentials(line));
  }
  return lines;
}

std::string millisecondsText(std::int64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lld ms", static_cast<long long>(microseconds / 1000),
                static_cast<long long>(microseconds % 1000 / 100));
  return text;
}

}  // namespace platform::http
