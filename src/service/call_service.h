// The request-and-answer exchange that every service operation performs.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/http/client.h"
#include "platform/json/value.h"
#include "service/service_client.h"

namespace norvane {

// Sends `method` to `url` with the optional JSON `body` ("Content-Type: application/json") and,
// for a non-empty token, "Authorization: Bearer <token>"; reads the whole answer. Returns the
// answer when its status is accepted; otherwise the failure that ends the run, in order:
// "ERROR: create request: %v", "ERROR: <label>: %v" (no answer), "ERROR: read response: %v",
// or the status line "Error <status>: <raw body>" (the body is read in full first).
Expected<http::Response, Failure> exchange(ServiceClient& client, std::string_view token,
                                           std::string_view method, std::string_view url,
                                           std::optional<std::string_view> body,
                                           std::string_view label,
                                           std::span<const int> acceptedStatuses);

// exchange(), then the body decoded as a JSON object (the literal null gives the null object);
// anything else fails with "ERROR: parse response: %v".
Expected<json::JsonObject, Failure> callService(ServiceClient& client, std::string_view token,
                                                std::string_view method, std::string_view url,
                                                std::optional<std::string_view> body,
                                                std::string_view label,
                                                std::span<const int> acceptedStatuses);

// The same with the accepted statuses written inline: callService(..., {200, 201}).
inline Expected<json::JsonObject, Failure> callService(
    ServiceClient& client, std::string_view token, std::string_view method, std::string_view url,
    std::optional<std::string_view> body, std::string_view label,
    std::initializer_list<int> acceptedStatuses) {
  return callService(client, token, method, url, body, label,
                     std::span<const int>(acceptedStatuses.begin(), acceptedStatuses.size()));
}

}  // namespace norvane
