// URL handling on curl's CURLU parser, so that what we parse is exactly what curl will send.
#include "platform/http/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/base/ascii.h"
#include "platform/http/redaction.h"
#include "platform/http/uri_reference.h"
#include "platform/text/quote.h"

namespace platform::http {
namespace {

struct CurluFree {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurluHandle = std::unique_ptr<CURLU, CurluFree>;

// Any scheme parses (an unsupported one fails later, when sent); a blank or a byte above 0x7F
// is percent-encoded on the way in, as browsers and other clients do.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

// The part, or the empty text when the URL has none.
std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr)
    return {};
  std::string result(value);
  curl_free(value);
  return result;
}

// Sets (or, over a URL already set, resolves) `text`. curl stops at a NUL byte; a URL holding
// one is malformed, not shorter.
CURLUcode setUrl(CURLU* handle, std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    return CURLUE_MALFORMED_INPUT;
  return curl_url_set(handle, CURLUPART_URL, std::string(text).c_str(), kParseFlags);
}

Expected<Url, std::string> describe(CURLU* handle) {
  Url url;
  url.text = part(handle, CURLUPART_URL);
  url.scheme = base::lowerAscii(part(handle, CURLUPART_SCHEME));
  url.host = base::lowerAscii(part(handle, CURLUPART_HOST));
  if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']')
    url.host = url.host.substr(1, url.host.size() - 2);
  const std::string port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  url.port = port.empty() ? 0 : std::stoi(port);
  url.redacted = url.text;
  if (!part(handle, CURLUPART_PASSWORD).empty()) {
    CurluHandle copy(curl_url_dup(handle));
    curl_url_set(copy.get(), CURLUPART_PASSWORD, "***", 0);
    url.redacted = part(copy.get(), CURLUPART_URL);
  }
  return url;
}

// The absolute URL `text`, or the parser's reason why it is none.
Expected<Url, std::string> parseAbsolute(std::string_view text) {
  CurluHandle handle(curl_url());
  const CURLUcode code = setUrl(handle.get(), text);
  if (code != CURLUE_OK)
    return unexpected(std::string(curl_url_strerror(code)));
  // libcurl takes the first path segment of "https:///x" or "https:/x" for the host; such a
  // URL names no server at all.
  if (!part(handle.get(), CURLUPART_HOST).empty()) {
    const UriReference parts = splitReference(text);
    if (!parts.authority || authorityHost(*parts.authority).empty())
      return unexpected(std::string(curl_url_strerror(CURLUE_NO_HOST)));
  }
  return describe(handle.get());
}

// "parse <text in %q form>: <reason>", any password in the text hidden (the text failed to
// parse, so the parser found no password in it to hide, and the textual rule does); the Unicode
// table's load failure instead when showing the text needs it.
std::string parseFailure(std::string_view text, std::string_view reason) {
  auto quoted = text::quote(redactUrlPasswords(text));
  if (!quoted)
    return std::move(quoted).error();
  return "parse " + *quoted + ": " + std::string(reason);
}

}  // namespace

Expected<Url, std::string> parseUrl(std::string_view text) {
  auto url = parseAbsolute(text);
  if (!url)
    return unexpected(parseFailure(text, url.error()));
  return url;
}

Expected<Url, std::string> resolveUrl(const Url& base, std::string_view reference) {
  auto url = parseAbsolute(resolveReference(base.text, reference));
  if (!url)
    return unexpected(parseFailure(reference, url.error()));
  return url;
}

std::string textWithPort(const Url& url) {
  CurluHandle handle(curl_url());
  if (url.port == 0 ||
      curl_url_set(handle.get(), CURLUPART_URL, url.text.c_str(), kParseFlags) != CURLUE_OK)
    return url.text;
  curl_url_set(handle.get(), CURLUPART_PORT, std::to_string(url.port).c_str(), 0);
  return part(handle.get(), CURLUPART_URL);
}

std::string refererText(const Url& url) {
  CurluHandle handle(curl_url());
  if (curl_url_set(handle.get(), CURLUPART_URL, url.text.c_str(), kParseFlags) != CURLUE_OK)
    return url.text;
  curl_url_set(handle.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  return part(handle.get(), CURLUPART_URL);
}

bool isDomainOrSubdomain(std::string_view host, std::string_view parent) {
  if (host == parent)
    return true;
  // An IPv6 address is never a subdomain of anything.
  if (host.find(':') != std::string_view::npos || host.find('%') != std::string_view::npos)
    return false;
  return host.size() > parent.size() && host.ends_with(parent) &&
         host[host.size() - parent.size() - 1] == '.';
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost"))
    return true;
  const std::string text(host);
  unsigned char bytes[16] = {};
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
    return bytes[0] == 127;
  static constexpr unsigned char kIpv6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
  return inet_pton(AF_INET6, text.c_str(), bytes) == 1 &&
         std::equal(std::begin(bytes), std::end(bytes), std::begin(kIpv6Loopback));
}

}  // namespace platform::http
