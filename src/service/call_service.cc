// The shared exchange with the service.
#include "service/call_service.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/http/redaction.h"
#include "platform/json/background_reader.h"

namespace norvane {
namespace {

// Carries out one request in either of two ways. exchange() fetches the whole response and hands
// it back raw, while callService() streams it through AnswerReceiver, which picks a JSON reader or
// a plain buffer as soon as the status is known. Both build the request with the same helper, turn
// transport errors into the same messages and judge the status by the same list, so they differ
// only in how the body is handled.
http::HttpRequest httpRequestOf(std::string_view token, const ServiceRequest& request) {
  http::HttpRequest http{
      .method = std::string(request.method), .url = request.url, .body = request.body};
  if (request.body)
    http.headers.push_back({"Content-Type", "application/json"});
  if (!token.empty())
    http.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  return http;
}

// The failure label appears only when sending fails, as the other two stages have fixed wording.
// readBody leaves the switch for the final return, which also gives a value for a stage outside
// the three cases.
Failure sendFailure(const ServiceRequest& request, const http::HttpError& error) {
  switch (error.stage) {
    case http::SendStage::createRequest:
      return Failure::fatal("ERROR: create request: " + error.text);
    case http::SendStage::send:
      return Failure::fatal("ERROR: " + request.failureLabel + ": " + error.text);
    case http::SendStage::readBody:
      break;
  }
  return Failure::fatal("ERROR: read response: " + error.text);
}

// The status failure, with the token masked where the body lies should the server echo it:
// the body is held once, however large.
Failure refusal(int status, memory::ByteBuffer body, std::string_view token) {
  body.truncate(http::maskSecretsInPlace({body.data(), body.size()}, {std::string(token)}));
  return Failure::status(status, std::move(body));
}

bool accepts(const ServiceRequest& request, int status) {
  const auto accepted = request.acceptedStatuses;
  return std::find(accepted.begin(), accepted.end(), status) != accepted.end();
}

// Receives the final answer of the chain (the HTTP client keeps redirects from it), on the
// thread that runs the transfer. An accepted answer goes to the JSON reader as it arrives, and
// the reader reads it on a thread of its own; any other is kept whole for the status failure.
// Once the reader has run out of memory the transfer stops: the rest of the answer would only
// be thrown away. Dropping the receiver drops the reader, which joins its thread.
class AnswerReceiver final : public http::ResponseReceiver {
 public:
  explicit AnswerReceiver(const ServiceRequest& request) : request_(request) {}

  http::Flow head(const http::ResponseHead& head) override {
    status_ = head.status;
    reader_.reset();
    body_ = memory::ByteBuffer();
    if (accepts(request_, status_))
      reader_.emplace(http::bodyPresize(head.headers));
    else
      body_.reserve(http::bodyPresize(head.headers));
    return http::Flow::more;
  }
  http::Flow body(std::string_view piece) override {
    if (!reader_) {
      body_.append(piece);
      return http::Flow::more;
    }
    return reader_->feed(piece) ? http::Flow::more : http::Flow::stop;
  }

  int status() const { return status_; }
  bool accepted() const { return reader_.has_value(); }
  memory::ByteBuffer takeBody() { return std::move(body_); }
  Expected<json::JsonObject, json::ReadFailure> finish() { return reader_->finish(); }

 private:
  // A reference, so the request must outlive the receiver; callService uses both within a single
  // call.
  const ServiceRequest& request_;
  int status_ = 0;
  std::optional<json::BackgroundReader> reader_;
  memory::ByteBuffer body_;
};

}  // namespace

std::string requestLine(std::string_view method, std::string_view url) {
  return std::string(method) + " " + http::redactUrlPasswords(url) + "\n";
}

Expected<http::Response, Failure> exchange(ServiceClient& client, std::string_view token,
                                           const ServiceRequest& request) {
  auto response = client.http.fetch(httpRequestOf(token, request));
  if (!response)
    return unexpected(sendFailure(request, response.error()));
  if (!accepts(request, response->status))
    return unexpected(refusal(response->status, std::move(response->body), token));
  return std::move(*response);
}

Expected<json::JsonObject, Failure> callService(ServiceClient& client, std::string_view token,
                                                const ServiceRequest& request) {
  AnswerReceiver answer(request);
  if (auto sent = client.http.send(httpRequestOf(token, request), answer); !sent)
    return unexpected(sendFailure(request, sent.error()));
  if (!answer.accepted())
    return unexpected(refusal(answer.status(), answer.takeBody(), token));
  auto object = answer.finish();
  if (!object && object.error().kind == json::ReadFailure::Kind::outOfMemory)
    return unexpected(readOutOfMemory());
  if (!object)
    return unexpected(Failure::fatal("ERROR: parse response: " + object.error().description));
  return std::move(*object);
}

}  // namespace norvane
