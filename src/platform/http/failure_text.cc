// Failure wording in one place, so that a reworded cause changes one line and one test row.
#include "platform/http/failure_text.h"

#include "platform/base/ascii.h"
#include "platform/http/header_block.h"
#include "platform/text/quote.h"

namespace platform::http {
namespace {

// The cast drops the fraction, so a limit of 1500 ms reads "1s" and one of 999 ms reads "0s".
std::string seconds(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s";
}

// "GET" -> "Get", as the method appears in an error.
std::string methodWord(std::string_view method) {
  std::string word = base::lowerAscii(method);
  // Lowering the whole word first turns "DELETE" into "Delete". An empty method stays empty, and a
  // first character that is no letter is kept as it is.
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z')
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

}  // namespace

std::string failureText(FailureKind kind, std::chrono::milliseconds limit) {
  // Each kind returns from its own case and there is no default, so the text after the switch is
  // reached only by a value that is none of the enumerators.
  switch (kind) {
    case FailureKind::overallLimitAwaitingHead:
      return "overall time limit exceeded while awaiting response headers";
    case FailureKind::overallLimitReadingBody:
      return "overall time limit exceeded while reading the response body";
    case FailureKind::connectLimit:
      // Only this cause and the TLS one read the limit; called without one, they would say "after
      // 0s".
      return "timeout: no TCP connection after " + seconds(limit);
    case FailureKind::tlsHandshakeLimit:
      return "TLS handshake timeout after " + seconds(limit);
    case FailureKind::headCut:
      return "connection closed before the response headers ended";
    case FailureKind::responseHeadTooLarge:
      return "response header too large";
    case FailureKind::requestHeadTooLarge:
      return "request header block too large for HTTP/2 (over " +
             std::to_string(kHttp2MaxHeaderBlock) + " bytes)";
    case FailureKind::notSentAgain:
      return "connection closed before any answer; the request was not sent again";
    case FailureKind::outOfMemory:
      return "out of memory";
  }
  return "unknown failure";
}

std::string unsupportedSchemeText(std::string_view scheme) {
  // The scheme goes between the quotation marks unescaped, so unlike the texts built with
  // text::quote this one has no error to pass on.
  return "unsupported protocol scheme \"" + std::string(scheme) + "\"";
}

std::string unencryptedSchemeText(std::string_view scheme) {
  return "unencrypted \"" + std::string(scheme) + "\" refused: https is required";
}

std::string invalidHeaderText(std::string_view name) {
  return "invalid header field \"" + std::string(name) + "\"";
}

std::string libraryStartText(std::string_view reason) {
  return "initialise libcurl: " + std::string(reason);
}

std::string badLocationText(std::string_view location, std::string_view reason) {
  auto quoted = text::quote(location);
  // The error's own text becomes the whole result, without the prefix or the reason.
  if (!quoted)
    return std::move(quoted).error();
  return "failed to parse Location header " + *quoted + ": " + std::string(reason);
}

std::string tooManyRedirectsText(int redirects) {
  return "stopped after " + std::to_string(redirects) + " redirects";
}

std::string sendFailureText(std::string_view method, std::string_view url, std::string_view cause) {
  auto quoted = text::quote(url);
  if (!quoted)
    return std::move(quoted).error();
  return methodWord(method) + " " + *quoted + ": " + std::string(cause);
}

}  // namespace platform::http
