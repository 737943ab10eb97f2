// The health check: like every exchange, except that its lines go to standard output and its
// answer may be any JSON value, or no JSON at all.
#include "service/health_check.h"

#include "norvane.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "service/call_service.h"

namespace norvane {

Expected<Ok, Failure> doHealthCheck(Runtime& runtime, const CallSettings& settings) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client.error()));
  const std::string url = client->baseUrl + "/health";
  runtime.console.outPlain(requestLine("GET", url));

  auto response = exchange(
      *client, settings.credentials.token,
      {.method = "GET", .url = url, .failureLabel = "health check", .acceptedStatuses = kStatusOk});
  if (!response)
    return unexpected(std::move(response.error()));
  const std::string_view body = response->body.view();
  auto document = json::read(body);
  if (!document) {
    runtime.console.outPlain(std::string(body) + "\n");
    return Ok{};
  }
  runtime.console.out(json::toText(document->root(), json::Layout::indented) + "\n");
  return Ok{};
}

}  // namespace norvane
