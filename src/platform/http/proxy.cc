// Proxy choice. libcurl's own environment handling differs in details (NO_PROXY forms, loopback
// exemption), so the program decides and hands libcurl the answer.
#include "platform/http/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/ascii.h"

namespace platform::http {
namespace {

std::string firstSet(const base::Environment& environment, std::string_view upper,
                     std::string_view lower) {
  // The upper-case name wins, and the lower-case one is read only when it yields nothing. An empty
  // result stands for "not set", which proxyFor takes as no proxy.
  if (auto value = environment.nonEmpty(upper))
    return *value;
  return environment.nonEmpty(lower).value_or("");
}

struct IpAddress {
  int family = 0;  // AF_INET or AF_INET6
  // In network byte order; an IPv4 address fills the first four bytes and leaves the rest unused.
  std::array<unsigned char, 16> bytes{};
  int bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<IpAddress> parseIp(const std::string& text) {
  IpAddress ip;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET;
    return ip;
  }
  if (inet_pton(AF_INET6, text.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET6;
    return ip;
  }
  return std::nullopt;
}

bool samePrefix(const IpAddress& a, const IpAddress& b, int prefixBits) {
  if (a.family != b.family)
    return false;
  for (int i = 0; i < prefixBits; ++i) {
    const unsigned mask = 0x80u >> (i % 8);
    if ((a.bytes[i / 8] & mask) != (b.bytes[i / 8] & mask))
      return false;
  }
  return true;
}

// Splits "host:port" or "[v6]:port"; a bare host (or bare IPv6 address) has no port.
void splitHostPort(std::string_view entry, std::string& host, std::string& port) {
  // The whole entry is the host until a port is found, so "[::1" without its bracket comes back
  // unchanged.
  host = std::string(entry);
  port.clear();
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close == std::string_view::npos)
      return;
    host = std::string(entry.substr(1, close - 1));
    if (close + 1 < entry.size() && entry[close + 1] == ':')
      port = std::string(entry.substr(close + 2));
    return;
  }
  const auto colon = entry.find(':');
  // Exactly one colon separates a port; with two or more, as in "fe80::1", the entry is a bare
  // IPv6 address and stays whole.
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    host = std::string(entry.substr(0, colon));
    port = std::string(entry.substr(colon + 1));
  }
}

bool portMatches(const std::string& wanted, int port) {
  return wanted.empty() || wanted == std::to_string(port);
}

// True when one NO_PROXY entry (trimmed, lower case, not empty) covers the host and port.
bool entryMatches(const std::string& entry, const std::string& host,
                  const std::optional<IpAddress>& ip, int port) {
  // An entry with a slash is only ever an address range: if it does not parse as one it covers
  // nothing, and it is not tried as a name.
  if (const auto slash = entry.find('/'); slash != std::string::npos) {
    const auto network = parseIp(entry.substr(0, slash));
    const std::string bits = entry.substr(slash + 1);
    // At most three digits reach std::stoi, so it cannot throw; a number such as 999 is then
    // stopped by the comparison with bits(), before samePrefix would index past the array.
    if (!network || bits.empty() || bits.size() > 3 ||
        bits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const int prefix = std::stoi(bits);
    return ip && prefix <= network->bits() && samePrefix(*ip, *network, prefix);
  }
  std::string entryHost, entryPort;
  splitHostPort(entry, entryHost, entryPort);
  if (entryHost.empty())
    return false;
  // Addresses are compared as bytes, so "0:0:0:0:0:0:0:1" covers "::1". A host given by name has
  // no ip here and is not looked up, so an address entry does not cover it.
  if (const auto entryIp = parseIp(entryHost)) {
    return ip && samePrefix(*ip, *entryIp, entryIp->bits()) && portMatches(entryPort, port);
  }
  std::string_view suffix = entryHost;
  // "*.example.com" becomes ".example.com", and the leading dot limits the entry to names below
  // the domain: "a.example.com" matches, "example.com" itself does not.
  if (suffix.starts_with("*."))
    suffix.remove_prefix(1);
  const bool selfToo = !suffix.starts_with('.');
  const bool matched = selfToo ? isDomainOrSubdomain(host, suffix)
                               : host.size() > suffix.size() && host.ends_with(suffix);
  return matched && portMatches(entryPort, port);
}

bool excluded(std::string_view noProxy, const std::string& host, int port) {
  // Comes before the list is read, so loopback hosts bypass the proxy even when NO_PROXY is empty.
  if (isLoopbackHost(host))
    return true;
  const auto ip = parseIp(host);
  while (!noProxy.empty()) {
    const auto comma = noProxy.find(',');
    const std::string entry = base::lowerAscii(base::trim(noProxy.substr(0, comma)));
    // After the last entry the view becomes empty, which ends the loop; blank entries, as in
    // "a,,b", are skipped below.
    noProxy = comma == std::string_view::npos ? std::string_view{} : noProxy.substr(comma + 1);
    if (entry == "*")
      return true;
    if (!entry.empty() && entryMatches(entry, host, ip, port))
      return true;
  }
  return false;
}

// A proxy value may omit its scheme ("proxy:3128" means http://proxy:3128).
Expected<std::string, std::string> proxyUrl(const std::string& value, std::string_view variable) {
  // The prefix has to be added before parsing, since in "proxy:3128" the host would stand where a
  // scheme belongs.
  auto parsed = parseUrl(value.find("://") == std::string::npos ? "http://" + value : value);
  const std::string invalid = "invalid proxy address in " + std::string(variable);
  if (!parsed || parsed->host.empty())
    return unexpected(invalid);
  const std::string& scheme = parsed->scheme;
  if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h")
    return unexpected(invalid + ": unsupported proxy scheme \"" + scheme + "\"");
  // libcurl reads a proxy without a port as port 1080, the SOCKS port; an http or https proxy
  // listens on its scheme's own port.
  return textWithPort(*parsed);
}

}  // namespace

ProxySettings ProxySettings::fromEnvironment(const base::Environment& environment) {
  return {firstSet(environment, "HTTPS_PROXY", "https_proxy"),
          firstSet(environment, "HTTP_PROXY", "http_proxy"),
          firstSet(environment, "NO_PROXY", "no_proxy")};
}

Expected<std::string, std::string> proxyFor(const ProxySettings& settings, const Url& url) {
  const bool https = url.scheme == "https";
  if (!https && url.scheme != "http")
    return std::string();
  const std::string& value = https ? settings.httpsProxy : settings.httpProxy;
  // Exclusion is settled before the proxy value is parsed, so a malformed value gives an error
  // only for requests that would use it.
  if (value.empty() || excluded(settings.noProxy, url.host, url.port))
    return std::string();
  return proxyUrl(value, https ? "HTTPS_PROXY" : "HTTP_PROXY");
}

}  // namespace platform::http
