// The wording of every transport and client failure: what a user reads after "Get "<url>": ".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform::http {

// What ended an exchange early, for the transports' causes.
enum class FailureKind {
  overallLimitAwaitingHead,  // the whole exchange's time ran out before the answer's head
  overallLimitReadingBody,   // ... while its body came
  connectLimit,              // no TCP connection within the connect limit
  tlsHandshakeLimit,         // no TLS session within the handshake limit
  headCut,                   // the connection closed inside the head
  responseHeadTooLarge,      // a header of the answer is over libcurl's limit
  requestHeadTooLarge,       // the request's header block is over what HTTP/2 sends
  notSentAgain,              // the connection ended with no answer; libcurl would resend
  outOfMemory,
};

// The cause for `kind`; `limit` fills in the limits' texts ("after 30s") and is ignored
// otherwise. Never fails.
std::string failureText(FailureKind kind, std::chrono::milliseconds limit = {});

// The cause for a URL whose scheme the transport does not speak.
std::string unsupportedSchemeText(std::string_view scheme);

// The cause for a plain-http URL that a client held to https refuses.
std::string unencryptedSchemeText(std::string_view scheme);

// The cause for a header that cannot be sent as it is (empty name, line break, colon in name).
std::string invalidHeaderText(std::string_view name);

// Why no transport could be made: the HTTP library's reason, after "initialise libcurl: ".
std::string libraryStartText(std::string_view reason);

// The cause for a redirect whose Location does not resolve; `reason` is the parser's own text.
// As with sendFailureText, the Unicode table's load failure stands in its place when showing the
// Location needs that table and it cannot be loaded.
std::string badLocationText(std::string_view location, std::string_view reason);

// The cause for a chain that reached the request limit.
std::string tooManyRedirectsText(int redirects);

// A failed send: `Get "<url>": <cause>`, the method with only its first letter upper case and
// the URL in %q form; the Unicode table's load failure instead when the URL holds a character
// beyond ASCII and that table cannot be loaded.
std::string sendFailureText(std::string_view method, std::string_view url, std::string_view cause);

}  // namespace platform::http
