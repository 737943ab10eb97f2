// The request-and-answer exchange that every service operation performs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/http/client.h"
#include "platform/json/value.h"
#include "service/service_client.h"

namespace norvane {

// The statuses an exchange accepts: most operations take 200 only, deployment creation 201 too.
inline constexpr int kStatusOk[] = {200};
inline constexpr int kStatusOkOrCreated[] = {200, 201};

// One request to the service and how its answer is judged.
struct ServiceRequest {
  std::string_view method;
  std::string url;
  std::optional<std::string> body = std::nullopt;  // sent as JSON when present; none for a GET
  std::string failureLabel;                        // names the exchange when no answer arrives
  std::span<const int> acceptedStatuses;
};

// "<method> <url>\n", the progress line of a request, with the URL's password shown as "***".
std::string requestLine(std::string_view method, std::string_view url);

// Sends the request with its optional JSON body ("Content-Type: application/json") and, for a
// non-empty token, "Authorization: Bearer <token>"; reads the whole answer. Returns the answer
// when its status is accepted; otherwise the failure that ends the run, in order: "ERROR: create
// request: %v", "ERROR: <failure label>: %v" (no answer), "ERROR: read response: %v", or the
// status line "Error <status>: <raw body>" (the body is read in full first, and the token, should
// the server echo it, shown as "***").
Expected<http::Response, Failure> exchange(ServiceClient& client, std::string_view token,
                                           const ServiceRequest& request);

// exchange(), then the body decoded as a JSON object (the literal null gives the null object);
// anything else fails with "ERROR: parse response: %v". An accepted answer is read while it
// arrives, on a second thread that the exchange starts and joins before it returns
// (json::BackgroundReader; its header says what crosses to that thread and how each failure
// comes back), and is never held as received: only as its compact text. Memory that runs out
// on the way, on either thread, fails with "ERROR: read response: out of memory", the failure
// of a body that cannot be held; a transfer that fails part way, with "ERROR: read response:
// %v", whatever the part received holds.
Expected<json::JsonObject, Failure> callService(ServiceClient& client, std::string_view token,
                                                const ServiceRequest& request);

}  // namespace norvane
