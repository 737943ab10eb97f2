// The shared exchange with the service.
#include "service/call_service.h"

#include <algorithm>
#include <string>

namespace norvane {

Expected<http::Response, Failure> exchange(ServiceClient& client, std::string_view token,
                                           std::string_view method, std::string_view url,
                                           std::optional<std::string_view> body,
                                           std::string_view label,
                                           std::span<const int> acceptedStatuses) {
  http::HttpRequest request{std::string(method), std::string(url), {}, std::nullopt};
  if (body) {
    request.body = std::string(*body);
    request.headers.push_back({"Content-Type", "application/json"});
  }
  if (!token.empty())
    request.headers.push_back({"Authorization", "Bearer " + std::string(token)});

  auto response = client.http.fetch(request);
  if (!response) {
    const http::HttpError& error = response.error();
    switch (error.stage) {
      case http::SendStage::createRequest:
        return unexpected(Failure::fatal("ERROR: create request: " + error.text));
      case http::SendStage::send:
        return unexpected(Failure::fatal("ERROR: " + std::string(label) + ": " + error.text));
      case http::SendStage::readBody:
        return unexpected(Failure::fatal("ERROR: read response: " + error.text));
    }
  }
  if (std::find(acceptedStatuses.begin(), acceptedStatuses.end(), response->status) ==
      acceptedStatuses.end())
    return unexpected(Failure::status(response->status, std::string(response->body.view())));
  return std::move(*response);
}

Expected<json::JsonObject, Failure> callService(ServiceClient& client, std::string_view token,
                                                std::string_view method, std::string_view url,
                                                std::optional<std::string_view> body,
                                                std::string_view label,
                                                std::span<const int> acceptedStatuses) {
  auto response = exchange(client, token, method, url, body, label, acceptedStatuses);
  if (!response)
    return unexpected(std::move(response.error()));
  auto object = json::JsonObject::read(std::move(response->body));
  if (!object)
    return unexpected(Failure::fatal("ERROR: parse response: " + object.error()));
  return std::move(*object);
}

}  // namespace norvane
