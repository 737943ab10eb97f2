// Building the client of an operation.
#include "service/service_client.h"

#include <limits>

#include "norvane.h"
#include "platform/http/tls_key_pair.h"
#include "platform/http/url.h"
#include "service/settings.h"
#include "service/transports.h"

namespace norvane {

// Assembles the client for one operation from its credentials, the environment and the time limit.
// The authentication mode is settled first and selects both the transport configuration and the
// base URL; a certificate needs both paths, so one path alone still means token mode. The base URL
// is checked before a transport is made, and the first step that fails ends the build with its own
// message.
AuthMode authModeFor(const Credentials& credentials) {
  return credentials.certPath.empty() || credentials.keyPath.empty() ? AuthMode::token
                                                                     : AuthMode::certificate;
}

// The largest value multiplied as it stands is 9223372036 seconds; 9223372037 would overflow and
// gives the maximum instead. Comparing against the divided limits keeps the test itself from
// overflowing.
std::int64_t overallLimitNanoseconds(std::int64_t timeoutSeconds) {
  constexpr std::int64_t kPerSecond = 1'000'000'000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Saturating rather than wrapping: a huge timeout stays a huge limit (about 292 years), a
  // huge negative one stays "no limit".
  if (timeoutSeconds > kMax / kPerSecond)
    return kMax;
  if (timeoutSeconds < kMin / kPerSecond)
    return kMin;
  return timeoutSeconds * kPerSecond;
}

// The variable's name goes into the message so that the user can tell which of the two base URL
// settings to correct.
Expected<Ok, Failure> checkBaseUrl(std::string_view variable, const std::string& url) {
  auto parsed = http::parseUrl(url);
  if (!parsed || parsed->scheme == "https" || http::isLoopbackHost(parsed->host))
    return Ok{};
  return unexpected(Failure::fatal("ERROR: " + std::string(variable) + ": \"" + parsed->redacted +
                                   "\" is not https (plain http is allowed only to a loopback "
                                   "host)"));
}

Expected<ServiceClient, Failure> buildClient(Runtime& runtime, const Credentials& credentials,
                                             std::int64_t timeoutSeconds) {
  const std::int64_t limit = overallLimitNanoseconds(timeoutSeconds);
  const AuthMode mode = authModeFor(credentials);
  http::TransportConfig config;
  std::string baseUrl;
  if (mode == AuthMode::token) {
    config = sharedDefaultConfig(runtime.environment);
    baseUrl = settings::tokenApiBaseUrl(runtime.environment);
  } else {
    // Loaded before the configuration is built, which takes the pair over by move; an unreadable
    // pair therefore ends the run before any transport exists.
    auto keyPair =
        http::TlsKeyPair::load(credentials.certPath, credentials.keyPath, kKeyPairFileLimit);
    if (!keyPair)
      return unexpected(Failure::fatal("ERROR: load cert/key pair: " + keyPair.error()));
    config = clientCertificateConfig(runtime.environment, std::move(*keyPair));
    baseUrl = settings::dataApiBaseUrl(runtime.environment);
  }
  // Has to come before make(), which receives the configuration as it stands at that moment.
  reportToRun(config, runtime, ProgressStart::afterASecond, credentials.token);
  const std::string_view variable = mode == AuthMode::token ? settings::kTokenApiBaseUrlVariable
                                                            : settings::kDataApiBaseUrlVariable;
  // Placed ahead of make() so that a refused base URL never gets a client that could send
  // credentials to it.
  if (auto checked = checkBaseUrl(variable, baseUrl); !checked)
    return unexpected(std::move(checked).error());
  auto transport = runtime.transports.make(config);
  if (!transport)
    return unexpected(Failure::fatal("ERROR: " + transport.error()));
  return ServiceClient{mode, std::move(baseUrl), http::HttpClient(std::move(*transport), limit)};
}

}  // namespace norvane
