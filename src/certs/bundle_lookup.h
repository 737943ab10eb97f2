// The lookup that both bundle operations start with: where the account's bundle can be fetched.
#pragma once

#include <string>
#include <string_view>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// The lookup's answer and the location it names.
struct BundleLocation {
  json::JsonObject answer;
  std::string downloadUrl;
};

// Writes "GET <base>/certificate-bundle" to standard error and asks the service (status 200
// only, failure label "get certificate bundle"). Returns the answer with its `download_url`;
// fails with the failure of building the client or of the exchange, or with the fatal "ERROR:
// no download_url in response" when that member is not a non-empty string.
Expected<BundleLocation, Failure> getCertBundleURL(Runtime& runtime, const CallSettings& settings);

// The member `key` when it is a string, else nullptr (absent, or of another type).
const json::Value* stringMember(const json::JsonObject& answer, std::string_view key);

}  // namespace norvane
