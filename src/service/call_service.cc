// The shared exchange with the service.
#include "service/call_service.h"

#include <algorithm>
#include <string>

#include "platform/http/redaction.h"

namespace norvane {
namespace {

http::HttpRequest httpRequestOf(std::string_view token, const ServiceRequest& request) {
  http::HttpRequest http{
      .method = std::string(request.method), .url = request.url, .body = request.body};
  if (request.body)
    http.headers.push_back({"Content-Type", "application/json"});
  if (!token.empty())
    http.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  return http;
}

}  // namespace

std::string requestLine(std::string_view method, std::string_view url) {
  return std::string(method) + " " + http::redactUrlPasswords(url) + "\n";
}

Expected<http::Response, Failure> exchange(ServiceClient& client, std::string_view token,
                                           const ServiceRequest& request) {
  auto response = client.http.fetch(httpRequestOf(token, request));
  if (!response) {
    const http::HttpError& error = response.error();
    switch (error.stage) {
      case http::SendStage::createRequest:
        return unexpected(Failure::fatal("ERROR: create request: " + error.text));
      case http::SendStage::send:
        return unexpected(Failure::fatal("ERROR: " + request.failureLabel + ": " + error.text));
      case http::SendStage::readBody:
        return unexpected(Failure::fatal("ERROR: read response: " + error.text));
    }
  }
  const auto accepted = request.acceptedStatuses;
  if (std::find(accepted.begin(), accepted.end(), response->status) == accepted.end())
    return unexpected(Failure::status(
        response->status, http::maskSecrets(response->body.view(), {std::string(token)})));
  return std::move(*response);
}

Expected<json::JsonObject, Failure> callService(ServiceClient& client, std::string_view token,
                                                const ServiceRequest& request) {
  auto response = exchange(client, token, request);
  if (!response)
    return unexpected(std::move(response.error()));
  auto object = json::JsonObject::read(std::move(response->body));
  if (!object)
    return unexpected(Failure::fatal("ERROR: parse response: " + object.error()));
  return std::move(*object);
}

}  // namespace norvane
