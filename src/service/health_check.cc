// The health check: like every exchange, except that its lines go to standard output and its
// answer may be any JSON value, or no JSON at all.
#include "service/health_check.h"

#include <new>
#include <optional>

#include "norvane.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "service/call_service.h"

namespace norvane {
namespace {

// The answer as a JSON value, indented, or the answer as it came when it is no JSON; fails when
// memory runs out reading it into a tree or writing the tree out.
Expected<Ok, Failure> writeHealthAnswer(Console& console, std::string_view body) {
  std::optional<Expected<json::Document, std::string>> read;
  try {
    read.emplace(json::read(body));
  } catch (const std::bad_alloc&) {
    return unexpected(readOutOfMemory());
  }
  auto& document = *read;
  if (!document) {
    console.outPlain(body);
    console.outPlain("\n");
    return Ok{};
  }
  try {
    console.out(json::toText(document->root(), json::Layout::indented) + "\n");
  } catch (const std::bad_alloc&) {
    return unexpected(writeOutOfMemory());
  }
  return Ok{};
}

}  // namespace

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
  return writeHealthAnswer(runtime.console, response->body.view());
}

}  // namespace norvane
