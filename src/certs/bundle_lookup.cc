// The bundle lookup, one exchange with the service.
#include "certs/bundle_lookup.h"

#include "service/call_service.h"
#include "service/service_client.h"

namespace norvane {

Expected<BundleLocation, Failure> getCertBundleURL(Runtime& runtime, const CallSettings& settings) {
  auto client = buildClient(runtime, settings.credentials, settings.timeoutSeconds);
  if (!client)
    return unexpected(std::move(client).error());
  const std::string url = client->baseUrl + "/certificate-bundle";
  // Written before the exchange, so the request line shows even when the call then fails.
  runtime.console.err(requestLine("GET", url));
  auto answer = callService(*client, settings.credentials.token,
                            {.method = "GET",
                             .url = url,
                             .failureLabel = "get certificate bundle",
                             .acceptedStatuses = kStatusOk});
  if (!answer)
    return unexpected(std::move(answer).error());
  const json::Value* downloadUrl = stringMember(*answer, "download_url");
  // An empty string counts as missing, and the null test must come first because the second test
  // reads through the pointer.
  if (downloadUrl == nullptr || downloadUrl->asString().empty())
    return unexpected(Failure::fatal("ERROR: no download_url in response"));
  // Copied out before the answer is moved on the next line: downloadUrl was found in that answer
  // and must not be read once its contents have gone into the result.
  std::string location(downloadUrl->asString());
  return BundleLocation{.answer = std::move(*answer), .downloadUrl = std::move(location)};
}

const json::Value* stringMember(const json::JsonObject& answer, std::string_view key) {
  const json::Value* member = answer.find(key);
  // A number or null under the key gives nullptr just like an absent key, so callers need only one
  // test before asString().
  return member != nullptr && member->kind() == json::Kind::string ? member : nullptr;
}

}  // namespace norvane
