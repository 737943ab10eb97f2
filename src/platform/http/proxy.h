// Which proxy a request goes through, from HTTPS_PROXY, HTTP_PROXY and NO_PROXY.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/environment.h"
#include "platform/base/expected.h"
#include "platform/http/url.h"

namespace platform::http {

// The proxy variables as read from the environment; each name is also read in lower case, and
// the upper-case name wins when it is set and non-empty.
struct ProxySettings {
  std::string httpsProxy;  // for https URLs
  std::string httpProxy;   // for http URLs (reached only through a redirect)
  std::string noProxy;     // comma-separated exclusions

  static ProxySettings fromEnvironment(const base::Environment& environment);
};

// The proxy URL for a request to `url`, or the empty text for a direct connection. Loopback
// hosts ("localhost", names under ".localhost", 127.0.0.0/8, ::1) never use a proxy. NO_PROXY
// entries: "*" (everything); a name, which matches itself and the names under it (".name" and
// "*.name" match only the names under it); an IP address; a CIDR range; a name or address
// with ":port" matches that port only. Fails when the proxy value is not a usable URL; the
// description never repeats the value, which may hold a password.
Expected<std::string, std::string> proxyFor(const ProxySettings& settings, const Url& url);

}  // namespace platform::http
