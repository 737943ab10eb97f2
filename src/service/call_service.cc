// The shared exchange with the service.
#include "service/call_service.h"

#include <algorithm>
#include <string>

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
    return unexpected(Failure::status(response->status, std::string(response->body.view())));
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
