// An HTTP client over a transport: follows redirects, holds the overall time limit for the whole
// chain and words the errors of a failed send.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/expected.h"
#include "platform/http/transport.h"
#include "platform/memory/byte_buffer.h"

namespace platform::http {

struct HttpRequest {
  std::string method;    // "GET", "POST"
  std::string url;       // absolute
  Headers headers = {};  // sent with every request of the chain (Authorization only while allowed)
  std::optional<std::string> body = std::nullopt;
};

struct Response {
  int status = 0;
  Headers headers;
  memory::ByteBuffer body;  // decompressed when it came gzip-encoded
};

enum class SendStage {
  createRequest,  // the URL does not parse
  send,           // no answer: transport failure, time limit before the head, redirects
  readBody,       // the head arrived, the body did not
};

struct HttpError {
  SendStage stage;
  // createRequest: the parse error; send: `Get "<url>": <cause>` with the method's first letter
  // upper case and the URL in %q form; readBody: the cause alone.
  std::string text;
};

inline constexpr int kMaxRequests = 10;

// The room to reserve for a body that its head announces: the Content-Length value, capped at
// 4 GiB (a larger body grows as it comes); 0 when there is none or it is not a number.
std::size_t bodyPresize(const Headers& headers);

// Which URLs a client reaches: the first request's and every redirect's.
enum class Schemes {
  any,          // whatever the transport speaks
  noPlainHttp,  // an http URL fails the send: `Get "http://...": unencrypted "http" refused...`
};

class HttpClient {
 public:
  // `limitNanoseconds` bounds each whole exchange, redirects and body included; zero or less is
  // no limit.
  HttpClient(std::unique_ptr<Transport> transport, std::int64_t limitNanoseconds,
             Schemes schemes = Schemes::any);

  // Sends the request and follows redirects: 301, 302 and 303 become a GET without body, 307
  // and 308 repeat method and body; any other status, and a redirect without Location, is the
  // answer, which goes to `receiver`. Authorization is dropped from the first hop that leaves
  // the first host and the names under it, for the rest of the chain; Referer names the previous
  // URL except from https to http (the rules: redirect.h). At most 10 requests. Succeeds once
  // the answer's body has ended or the receiver stopped. A failure's text shows URL passwords
  // as "***".
  Expected<Ok, HttpError> send(const HttpRequest& request, ResponseReceiver& receiver);

  // send() with the whole body read into memory (pre-sized from Content-Length).
  Expected<Response, HttpError> fetch(const HttpRequest& request);

  std::int64_t limitNanoseconds() const { return limit_; }

 private:
  Expected<Ok, HttpError> sendChain(const HttpRequest& request, ResponseReceiver& receiver);

  std::unique_ptr<Transport> transport_;
  std::int64_t limit_;
  Schemes schemes_;
};

}  // namespace platform::http
