// Absolute URLs: parsing with curl's URL parser, resolving a redirect's Location against the URL
// that received it, and the host comparisons of the redirect and proxy rules.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::http {

struct Url {
  std::string text;      // the absolute URL as sent: spaces and bytes above 0x7F percent-encoded
  std::string redacted;  // `text` with any password replaced by "***", for messages
  std::string scheme;    // lower case
  std::string host;      // lower case; an IPv6 address without its brackets
  int port = 0;          // the explicit port, else the scheme's default (0 when unknown)
};

// Parses an absolute URL of any scheme. Fails with a description such as
// `parse "https://a b": Bad hostname` (the text in %q form, any password in it shown as "***":
// redaction.h), also when a URL that needs a host has an empty or no authority ("https:///x");
// with the Unicode table's load failure instead when the text holds a character beyond ASCII
// and that table cannot be loaded.
Expected<Url, std::string> parseUrl(std::string_view text);

// Resolves `reference` (absolute, or relative as in a Location header) against `base` as
// RFC 3986 section 5.2 does: "#f" keeps the base's path and query, "?y" its path. Fails, with
// a description naming the reference, when the result does not parse or names no host.
Expected<Url, std::string> resolveUrl(const Url& base, std::string_view reference);

// `url`'s text with its port written out: the scheme's default when the URL names none, and
// unchanged when that default is unknown.
std::string textWithPort(const Url& url);

// The URL to name in a Referer header: `url` without user name, password and fragment.
std::string refererText(const Url& url);

// True when `host` is `parent` or a name under it ("api.x.io" under "x.io"). Both are lower-case
// hosts without a port. An IPv6 host only matches itself; an IPv4 parent is treated as a name,
// so "x.10.0.0.1" is under "10.0.0.1" (no public name ends in a number, so nothing real matches).
bool isDomainOrSubdomain(std::string_view host, std::string_view parent);

// True for a host that names this machine: "localhost", a name under ".localhost", an address
// in 127.0.0.0/8, or ::1. `host` is lower case, an IPv6 address without brackets.
bool isLoopbackHost(std::string_view host);

}  // namespace platform::http
