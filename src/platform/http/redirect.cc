// The redirect rules, kept apart from the sending so that a table of URLs can test them.
#include "platform/http/redirect.h"

namespace platform::http {

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectedMethod redirectedMethod(int status, std::string_view method) {
  if (status == 307 || status == 308)
    return {std::string(method), true};
  return {method == "GET" || method == "HEAD" ? std::string(method) : "GET", false};
}

HopHeaders redirectHeaders(const Url& first, const Url& previous, const Url& next, bool dropped) {
  // The token also stays behind when the chain leaves encryption: on a plain connection
  // anyone on the way could read it, whatever the host.
  const bool leavesEncryption = first.scheme == "https" && next.scheme != "https";
  const bool authorization =
      !dropped && !leavesEncryption && isDomainOrSubdomain(next.host, first.host);
  if (previous.scheme == "https" && next.scheme == "http")
    return {authorization, std::nullopt};
  return {authorization, refererText(previous)};
}

}  // namespace platform::http
