// Redirects, the overall deadline and the error wording, above any transport.
#include "platform/http/client.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/http/request_trace.h"
#include "platform/text/quote.h"

namespace platform::http {
namespace {

// A redirect's own body is read this far, so a short one leaves the connection reusable.
constexpr std::size_t kRedirectBodyDrain = 2048;
// A Content-Length larger than this reserves no more up front; the buffer grows as data comes.
constexpr std::size_t kMaxPresize = std::size_t{4} << 30;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "GET" -> "Get", as the method appears in an error.
std::string methodWord(std::string_view method) {
  std::string word(method);
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    word[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return word;
}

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

HttpClient::HttpClient(std::unique_ptr<Transport> transport, std::int64_t limitNanoseconds)
    : transport_(std::move(transport)), limit_(limitNanoseconds) {}

Expected<Ok, HttpError> HttpClient::send(const HttpRequest& request, ResponseReceiver& receiver) {
  auto first = parseUrl(request.url);
  if (!first)
    return unexpected(HttpError{SendStage::createRequest, std::move(first.error())});
  const Deadline deadline(Deadline::Clock::now(), limit_);
  const std::string errorMethod = methodWord(request.method);
  const auto failureAt = [&](std::string_view urlText, std::string cause) {
    return HttpError{SendStage::send,
                     errorMethod + " " + text::quote(urlText) + ": " + std::move(cause)};
  };
  const auto failure = [&](const Url& url, std::string cause) {
    return failureAt(url.redacted, std::move(cause));
  };

  Request hop{request.method, *first, request.headers, std::nullopt};
  if (request.body)
    hop.body = *request.body;
  bool authorizationDropped = false;
  for (int sent = 1;; ++sent) {
    HopReceiver hopReceiver(receiver);
    auto performed = transport_->perform(hop, deadline, hopReceiver);
    if (!hopReceiver.redirected()) {
      if (performed)
        return Ok{};
      auto& error = performed.error();
      if (error.stage == FailureStage::body)
        return unexpected(HttpError{SendStage::readBody, std::move(error.cause)});
      return unexpected(failure(hop.url, std::move(error.cause)));
    }
    // A failure while draining a redirect's body does not matter: the next hop goes on.
    if (!performed && performed.error().stage == FailureStage::beforeHead)
      return unexpected(failure(hop.url, std::move(performed.error().cause)));

    auto next = resolveUrl(hop.url, hopReceiver.location());
    if (!next) {
      return unexpected(failure(hop.url, "failed to parse Location header " +
                                             text::quote(hopReceiver.location()) + ": " +
                                             next.error()));
    }
    // Like the other redirect failures the error names a URL, here the Location as the server
    // sent it, which is what a user can look for in the server's answers.
    if (sent >= kMaxRequests)
      return unexpected(failureAt(hopReceiver.location(), "stopped after 10 redirects"));

    const int status = hopReceiver.status();
    if (status == 301 || status == 302 || status == 303) {
      if (hop.method != "GET" && hop.method != "HEAD")
        hop.method = "GET";
      hop.body.reset();
    }
    // The token also stays behind when the chain leaves encryption: on a plain connection
    // anyone on the way could read it, whatever the host.
    const bool leavesEncryption = first->scheme == "https" && next->scheme != "https";
    if (!isDomainOrSubdomain(next->host, first->host) || leavesEncryption)
      authorizationDropped = true;
    if (const HttpTrace* trace = transport_->trace())
      traceRedirect(*trace, status, *next,
                    authorizationDropped && findHeader(request.headers, "Authorization"));
    hop.headers = authorizationDropped ? withoutAuthorization(request.headers) : request.headers;
    if (!(hop.url.scheme == "https" && next->scheme == "http"))
      setHeader(hop.headers, "Referer", refererText(hop.url));
    hop.url = std::move(*next);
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

Expected<HttpClient, std::string> makeDownloadClient(TransportFactory& transports,
                                                     const base::Environment& environment) {
  auto transport = transports.make(TransportConfig::download(environment));
  if (!transport)
    return unexpected(std::move(transport.error()));
  return HttpClient(std::move(*transport), 0);
}

}  // namespace platform::http
