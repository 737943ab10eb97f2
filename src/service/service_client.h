// The client of one operation: the API base URL of its authentication mode and an HTTP client
// with the overall time limit and, in certificate mode, the client certificate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/http/client.h"
#include "service/runtime.h"

namespace norvane {

enum class AuthMode {
  token,        // the certificate path or the key path is empty: bearer token, token API
  certificate,  // both paths given: client certificate in the TLS handshake, data API
};

// The mode the paths select; the token plays no part.
AuthMode authModeFor(const Credentials& credentials);

// The largest certificate or key file read: far above any real chain, and a path such as
// /dev/zero cannot fill the memory.
inline constexpr std::size_t kKeyPairFileLimit = std::size_t{1} << 20;

// The overall limit for a --timeout in seconds: seconds x 1e9 as a signed 64-bit count of
// nanoseconds. Zero or less means no limit; a count beyond 64 bits saturates to the largest (or,
// when negative, the smallest) count instead of overflowing.
std::int64_t overallLimitNanoseconds(std::int64_t timeoutSeconds);

// Refuses a base URL that `variable` set to anything but https, unless its host is a loopback
// address: a token or the API's answers would travel in the clear. The failure is the fatal
// "ERROR: <variable>: "<url>" is not https (plain http is allowed only to a loopback host)",
// with any password in the URL shown as ***. A URL that does not parse passes here and fails
// when its request is made.
Expected<Ok, Failure> checkBaseUrl(std::string_view variable, const std::string& url);

struct ServiceClient {
  AuthMode mode;
  std::string baseUrl;  // scheme and host, no trailing "/"; operations append their path
  http::HttpClient http;
};

// Builds the client for `credentials`. In certificate mode the key pair is loaded first; a
// failure is the fatal "ERROR: load cert/key pair: %v", before the operation writes anything.
Expected<ServiceClient, Failure> buildClient(Runtime& runtime, const Credentials& credentials,
                                             std::int64_t timeoutSeconds);

}  // namespace norvane
