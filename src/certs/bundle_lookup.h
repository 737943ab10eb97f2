// The lookup that both bundle operations start with: where the account's bundle can be fetched.
#pragma once

#include <cstdint>
#include <string>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// Writes "GET <base>/certificate-bundle" to standard error and returns the service's answer
// (status 200 only), or the failure of building the client or of the exchange.
Expected<json::JsonObject, Failure> getCertBundleURL(Runtime& runtime,
                                                     const Credentials& credentials,
                                                     std::int64_t timeoutSeconds);

// The answer's `download_url` when it is a non-empty string, else the fatal
// "ERROR: no download_url in response".
Expected<std::string, Failure> requireDownloadUrl(const json::JsonObject& answer);

// The member `key` when it is a string, else nullptr (absent, or of another type).
const json::Value* stringMember(const json::JsonObject& answer, std::string_view key);

}  // namespace norvane
