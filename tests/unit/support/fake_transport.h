// A scripted stand-in for the HTTP transports: answers in order, records every request and every
// configuration it was made with. For tests of the HTTP client and of every operation.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norvane.h"
#include "platform/http/transport.h"

namespace norvane::testing {

// One scripted answer. With `failBeforeHead` nothing is delivered; with `failInBody` the head
// and `body` are delivered and then the transfer fails.
struct FakeAnswer {
  int status = 200;
  http::Headers headers;
  std::string body;
  std::optional<std::string> failBeforeHead;
  std::optional<std::string> failInBody;

  static FakeAnswer ok(std::string body, http::Headers headers = {}) {
    return {200, std::move(headers), std::move(body), std::nullopt, std::nullopt};
  }
  static FakeAnswer withStatus(int code, std::string body, http::Headers headers = {}) {
    return {code, std::move(headers), std::move(body), std::nullopt, std::nullopt};
  }
  static FakeAnswer redirect(int code, std::string location) {
    return {code, {{"Location", std::move(location)}}, "", std::nullopt, std::nullopt};
  }
  static FakeAnswer noAnswer(std::string cause) {
    return {0, {}, "", std::move(cause), std::nullopt};
  }
  static FakeAnswer brokenBody(std::string partialBody, std::string cause) {
    return {200, {}, std::move(partialBody), std::nullopt, std::move(cause)};
  }
};

// A request as the fake saw it.
struct SeenRequest {
  std::string method;
  std::string url;
  http::Headers headers;
  std::optional<std::string> body;
  std::int64_t limitNanoseconds = 0;  // of the deadline it was sent under
  http::Deadline::Clock::time_point deadlineStart{};
  std::size_t transport = 0;  // index into FakeTransports::configs
};

class FakeTransports final : public http::TransportFactory {
 public:
  FakeTransports() = default;
  explicit FakeTransports(std::vector<FakeAnswer> answers)
      : answers_(answers.begin(), answers.end()) {}

  void add(FakeAnswer answer) { answers_.push_back(std::move(answer)); }
  // When set, make() fails with this text.
  std::optional<std::string> makeFails;

  const std::vector<SeenRequest>& requests() const { return requests_; }
  const std::vector<http::TransportConfig>& configs() const { return configs_; }
  std::size_t answersLeft() const { return answers_.size(); }

  Expected<std::unique_ptr<http::Transport>, std::string> make(
      const http::TransportConfig& config) override {
    if (makeFails)
      return unexpected(*makeFails);
    configs_.push_back(config);
    return std::unique_ptr<http::Transport>(
        std::make_unique<FakeTransport>(*this, configs_.size() - 1));
  }

 private:
  class FakeTransport final : public http::Transport {
   public:
    FakeTransport(FakeTransports& owner, std::size_t index) : owner_(owner), index_(index) {}

    Expected<Ok, http::TransportError> perform(const http::Request& request,
                                               const http::Deadline& deadline,
                                               http::ResponseReceiver& receiver) override {
      SeenRequest seen{request.method,
                       request.url.text,
                       request.headers,
                       std::nullopt,
                       deadline.limitNanoseconds(),
                       deadline.start(),
                       index_};
      if (request.body)
        seen.body = std::string(*request.body);
      owner_.requests_.push_back(std::move(seen));
      if (owner_.answers_.empty())
        return unexpected(
            http::TransportError{http::FailureStage::beforeHead, "fake: no answer scripted"});
      FakeAnswer answer = std::move(owner_.answers_.front());
      owner_.answers_.pop_front();
      if (answer.failBeforeHead)
        return unexpected(
            http::TransportError{http::FailureStage::beforeHead, *answer.failBeforeHead});
      if (receiver.head({answer.status, answer.headers}) == http::Flow::stop)
        return Ok{};
      // The body in two pieces, so receivers see more than one.
      const std::size_t half = answer.body.size() / 2;
      for (std::string_view piece : {std::string_view(answer.body).substr(0, half),
                                     std::string_view(answer.body).substr(half)}) {
        if (!piece.empty() && receiver.body(piece) == http::Flow::stop)
          return Ok{};
      }
      if (answer.failInBody)
        return unexpected(http::TransportError{http::FailureStage::body, *answer.failInBody});
      return Ok{};
    }

   private:
    FakeTransports& owner_;
    std::size_t index_;
  };

  std::deque<FakeAnswer> answers_;
  std::vector<SeenRequest> requests_;
  std::vector<http::TransportConfig> configs_;
};

}  // namespace norvane::testing
