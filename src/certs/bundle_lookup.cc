// The bundle lookup, one exchange with the service.
#include "certs/bundle_lookup.h"

#include "service/call_service.h"
#include "service/service_client.h"

namespace norvane {

Expected<json::JsonObject, Failure> getCertBundleURL(Runtime& runtime,
                                                     const Credentials& credentials,
                                                     std::int64_t timeoutSeconds) {
  auto client = buildClient(runtime, credentials, timeoutSeconds);
  if (!client)
    return unexpected(std::move(client).error());
  const std::string url = client->baseUrl + "/certificate-bundle";
  runtime.console.err("GET " + url + "\n");
  return callService(*client, credentials.token,
                     {.method = "GET",
                      .url = url,
                      .body = std::nullopt,
                      .failureLabel = "get certificate bundle",
                      .acceptedStatuses = kStatusOk});
}

const json::Value* stringMember(const json::JsonObject& answer, std::string_view key) {
  const json::Value* member = answer.find(key);
  return member != nullptr && member->kind() == json::Kind::string ? member : nullptr;
}

Expected<std::string, Failure> requireDownloadUrl(const json::JsonObject& answer) {
  const json::Value* url = stringMember(answer, "download_url");
  if (url == nullptr || url->asString().empty())
    return unexpected(Failure::fatal("ERROR: no download_url in response"));
  return std::string(url->asString());
}

}  // namespace norvane
