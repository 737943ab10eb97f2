// Sending a request and following its redirects under one overall deadline, above any transport.
#include "platform/http/client.h"

#include <algorithm>
#include <charconv>

#include "platform/http/failure_text.h"
#include "platform/http/redaction.h"
#include "platform/http/redirect.h"
#include "platform/http/request_trace.h"

namespace platform::http {
namespace {

// A redirect's own body is read this far, so a short one leaves the connection reusable.
constexpr std::size_t kRedirectBodyDrain = 2048;
// A Content-Length larger than this reserves no more up front; the buffer grows as data comes.
constexpr std::size_t kMaxPresize = std::size_t{4} << 30;

// Passes the final answer on; swallows the head and a little of the body of a redirect.
class HopReceiver final : public ResponseReceiver {
 public:
  explicit HopReceiver(ResponseReceiver& answer) : answer_(answer) {}

  Flow head(const ResponseHead& head) override {
    const std::string* location = findHeader(head.headers, "Location");
    if (isRedirect(head.status) && location != nullptr && !location->empty()) {
      status_ = head.status;
      location_ = *location;
      return Flow::more;
    }
    return answer_.head(head);
  }

  Flow body(std::string_view piece) override {
    if (!location_)
      return answer_.body(piece);
    drained_ += piece.size();
    return drained_ < kRedirectBodyDrain ? Flow::more : Flow::stop;
  }

  bool redirected() const { return location_.has_value(); }
  int status() const { return status_; }
  const std::string& location() const { return *location_; }

 private:
  ResponseReceiver& answer_;
  int status_ = 0;
  std::optional<std::string> location_;
  std::size_t drained_ = 0;
};

class BufferReceiver final : public ResponseReceiver {
 public:
  explicit BufferReceiver(Response& response) : response_(response) {}
  Flow head(const ResponseHead& head) override {
    response_.status = head.status;
    response_.headers = head.headers;
    response_.body.reserve(bodyPresize(head.headers));
    return Flow::more;
  }
  Flow body(std::string_view piece) override {
    response_.body.append(piece);
    return Flow::more;
  }

 private:
  Response& response_;
};

void traceRedirect(const HttpTrace& trace, int status, const Url& next, bool withoutAuthorization) {
  trace.event("following the " + std::to_string(status) + " redirect to " + next.redacted +
              (withoutAuthorization ? " without Authorization" : ""));
}

Headers withoutAuthorization(Headers headers) {
  std::erase_if(headers, [](const Header& h) { return hasName(h, "Authorization"); });
  return headers;
}

void setHeader(Headers& headers, std::string name, std::string value) {
  std::erase_if(headers, [&](const Header& h) { return hasName(h, name); });
  headers.push_back({std::move(name), std::move(value)});
}

// What carries from one request of a send to the next.
struct Chain {
  Chain(const HttpRequest& sent, Url firstUrl)
      : request(sent),
        first(std::move(firstUrl)),
        hop{sent.method, first, sent.headers, std::nullopt} {
    if (sent.body)
      hop.body = *sent.body;
  }

  // A send failure naming `urlText`, or else the URL of the current hop.
  HttpError failureAt(std::string_view urlText, std::string_view cause) const {
    return HttpError{SendStage::send, sendFailureText(request.method, urlText, cause)};
  }
  HttpError failure(std::string_view cause) const { return failureAt(hop.url.redacted, cause); }

  const HttpRequest& request;
  const Url first;
  Request hop;
  bool authorizationDropped = false;
};

// The send's result once an answer that is no redirect came, or none did.
Expected<Ok, HttpError> outcome(const Chain& chain, Expected<Ok, TransportError> performed) {
  if (performed)
    return Ok{};
  TransportError& error = performed.error();
  if (error.stage == FailureStage::body)
    return unexpected(HttpError{SendStage::readBody, std::move(error.cause)});
  return unexpected(chain.failure(error.cause));
}

// Turns the chain's hop into the request that follows the redirect `answer`, the `sent`th
// request of the chain; fails when the Location does not resolve, leads where `schemes` forbids,
// or the chain is too long.
Expected<Ok, HttpError> follow(Chain& chain, const HopReceiver& answer, int sent, Schemes schemes,
                               const HttpTrace* trace) {
  auto next = resolveUrl(chain.hop.url, answer.location());
  if (!next)
    return unexpected(chain.failure(badLocationText(answer.location(), next.error())));
  if (schemes == Schemes::noPlainHttp && next->scheme == "http")
    return unexpected(chain.failureAt(next->redacted, unencryptedSchemeText(next->scheme)));
  // Like the other redirect failures the error names a URL, here the Location as the server
  // sent it, which is what a user can look for in the server's answers.
  if (sent >= kMaxRequests)
    return unexpected(chain.failureAt(answer.location(), tooManyRedirectsText(kMaxRequests)));

  RedirectedMethod method = redirectedMethod(answer.status(), chain.hop.method);
  chain.hop.method = std::move(method.method);
  if (!method.keepsBody)
    chain.hop.body.reset();
  HopHeaders added = redirectHeaders(chain.first, chain.hop.url, *next, chain.authorizationDropped);
  chain.authorizationDropped = !added.authorization;
  const Headers& original = chain.request.headers;
  if (trace != nullptr)
    traceRedirect(*trace, answer.status(), *next,
                  chain.authorizationDropped && findHeader(original, "Authorization"));
  chain.hop.headers = added.authorization ? original : withoutAuthorization(original);
  if (added.referer)
    setHeader(chain.hop.headers, "Referer", std::move(*added.referer));
  chain.hop.url = std::move(*next);
  return Ok{};
}

}  // namespace

std::size_t bodyPresize(const Headers& headers) {
  const std::string* length = findHeader(headers, "Content-Length");
  if (length == nullptr)
    return 0;
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), bytes);
  if (error != std::errc() || end != length->data() + length->size())
    return 0;
  return std::min(bytes, kMaxPresize);
}

HttpClient::HttpClient(std::unique_ptr<Transport> transport, std::int64_t limitNanoseconds,
                       Schemes schemes)
    : transport_(std::move(transport)), limit_(limitNanoseconds), schemes_(schemes) {}

Expected<Ok, HttpError> HttpClient::send(const HttpRequest& request, ResponseReceiver& receiver) {
  auto sent = sendChain(request, receiver);
  // The URLs in a failure (the request's, a Location, a proxy's) may carry a password.
  if (!sent)
    sent.error().text = redactUrlPasswords(sent.error().text);
  return sent;
}

Expected<Ok, HttpError> HttpClient::sendChain(const HttpRequest& request,
                                              ResponseReceiver& receiver) {
  auto first = parseUrl(request.url);
  if (!first)
    return unexpected(HttpError{SendStage::createRequest, std::move(first.error())});
  const Deadline deadline(Deadline::Clock::now(), limit_);
  Chain chain(request, std::move(*first));
  if (schemes_ == Schemes::noPlainHttp && chain.first.scheme == "http")
    return unexpected(chain.failure(unencryptedSchemeText(chain.first.scheme)));
  for (int sent = 1;; ++sent) {
    HopReceiver hopReceiver(receiver);
    auto performed = transport_->perform(chain.hop, deadline, hopReceiver);
    if (!hopReceiver.redirected())
      return outcome(chain, std::move(performed));
    // A failure while draining a redirect's body does not matter: the next hop goes on.
    if (!performed && performed.error().stage == FailureStage::beforeHead)
      return unexpected(chain.failure(performed.error().cause));
    if (auto followed = follow(chain, hopReceiver, sent, schemes_, transport_->trace()); !followed)
      return unexpected(std::move(followed.error()));
  }
}

Expected<Response, HttpError> HttpClient::fetch(const HttpRequest& request) {
  Response response;
  BufferReceiver receiver(response);
  auto sent = send(request, receiver);
  if (!sent)
    return unexpected(std::move(sent.error()));
  return response;
}

}  // namespace platform::http
