// The transport set-ups: this client's choices over the platform's transport mechanism.
#include "service/transports.h"

namespace norvane {
namespace {

// Every request names this client and its version; a trace begins with both.
constexpr const char* kUserAgent = "norvane-cli/" NORVANE_VERSION;
constexpr const char* kProgramAndVersion = "norvane " NORVANE_VERSION;

// What every transport of the client shares: trust and user agent.
http::TransportConfig baseConfig(const base::Environment& environment) {
  http::TransportConfig config;
  config.trust = http::TrustStore::fromEnvironment(environment);
  config.userAgent = kUserAgent;
  return config;
}

}  // namespace

std::shared_ptr<const http::HttpTrace> traceFromEnvironment(const base::Environment& environment,
                                                            Console& console,
                                                            std::string_view token) {
  if (environment.get(kTraceVariable) != "1")
    return nullptr;
  // Through the console: its writes are checked, and in order with the program's own lines.
  std::vector<std::string> secrets;
  if (!token.empty())
    secrets.emplace_back(token);
  return std::make_shared<const http::HttpTrace>(
      [&console](std::string_view line) { console.err(line); }, std::move(secrets));
}

std::string versionTraceText(std::string_view libraries) {
  std::string text = std::string(kProgramAndVersion) + ", user agent " + kUserAgent;
  if (!libraries.empty())
    text.append(", ").append(libraries);
  return text;
}

void traceVersion(Runtime& runtime) {
  if (auto trace = traceFromEnvironment(runtime.environment, runtime.console))
    trace->event(versionTraceText(runtime.transports.libraryVersions()));
}

void reportToRun(http::TransportConfig& config, Runtime& runtime, ProgressStart start,
                 std::string_view token) {
  config.trace = traceFromEnvironment(runtime.environment, runtime.console, token);
  config.progress = progressDisplayFor(runtime, start);
}

http::TransportConfig sharedDefaultConfig(const base::Environment& environment) {
  http::TransportConfig config = baseConfig(environment);
  config.version = http::HttpVersion::http2WhenOffered;
  config.proxy = http::ProxySettings::fromEnvironment(environment);
  config.connectLimit = kConnectLimit;
  config.tlsHandshakeLimit = kTlsHandshakeLimit;
  return config;
}

http::TransportConfig clientCertificateConfig(const base::Environment& environment,
                                              std::shared_ptr<const http::TlsKeyPair> keyPair) {
  http::TransportConfig config = baseConfig(environment);
  config.version = http::HttpVersion::http1Only;
  config.clientCertificate = std::move(keyPair);
  return config;
}

http::TransportConfig downloadConfig(const base::Environment& environment) {
  http::TransportConfig config = sharedDefaultConfig(environment);
  config.version = http::HttpVersion::http1Only;
  return config;
}

Expected<http::HttpClient, std::string> makeDownloadClient(Runtime& runtime) {
  http::TransportConfig config = downloadConfig(runtime.environment);
  reportToRun(config, runtime, ProgressStart::atOnce);
  auto transport = runtime.transports.make(config);
  if (!transport)
    return unexpected(std::move(transport.error()));
  // The bundle holds a private key: it never travels unencrypted, not even after a redirect.
  return http::HttpClient(std::move(*transport), 0, http::Schemes::noPlainHttp);
}

}  // namespace norvane
