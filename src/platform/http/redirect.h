// The rules of a redirect: which answers redirect, what method and body the next request
// keeps, and whether it still carries Authorization and which Referer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/url.h"

namespace platform::http {

// True for 301, 302, 303, 307 and 308.
bool isRedirect(int status);

struct RedirectedMethod {
  std::string method;
  bool keepsBody;
};

// 301, 302 and 303 turn the request into a GET (a HEAD stays a HEAD) without body; 307 and 308
// repeat method and body.
RedirectedMethod redirectedMethod(int status, std::string_view method);

// What the next request of a chain sends beside the chain's own headers.
struct HopHeaders {
  bool authorization;                  // false: Authorization is left out
  std::optional<std::string> referer;  // nothing: no Referer of the chain's making
  bool operator==(const HopHeaders&) const = default;
};

// The headers for the hop from `previous` to `next` of a chain that began at `first`.
// Authorization stays while every hop has gone to the first host or a name under it (any
// port) and, when the chain began on https, stayed on https; once dropped (`dropped`) it is
// never sent again. Referer names `previous` without user name and password, except from
// https to http.
HopHeaders redirectHeaders(const Url& first, const Url& previous, const Url& next, bool dropped);

}  // namespace platform::http
