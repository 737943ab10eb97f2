// How this client connects: the set-ups of its transports (HTTP version, proxy, time limits,
// user agent), what they report (tracing, progress) and the plain client for downloads.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "norvane.h"
#include "output/console.h"
#include "platform/base/environment.h"
#include "platform/http/client.h"
#include "platform/http/request_trace.h"
#include "platform/http/transport.h"
#include "service/progress_display.h"
#include "service/runtime.h"

namespace norvane {

// Time to open a TCP connection, and then to finish the TLS handshake, on the shared and the
// download transports.
inline constexpr std::chrono::seconds kConnectLimit{30};
inline constexpr std::chrono::seconds kTlsHandshakeLimit{10};

// The environment variable that turns request tracing on when it is exactly "1".
inline constexpr std::string_view kTraceVariable = "NORVANE_DEBUG";

// A trace to the console's standard error when the trace variable is exactly "1", with the
// token shown as "***" wherever a line holds it; nullptr otherwise.
std::shared_ptr<const http::HttpTrace> traceFromEnvironment(const base::Environment& environment,
                                                            Console& console,
                                                            std::string_view token = {});

// The first line of a trace: the program, its version, the user agent that carries the same
// version, and the HTTP libraries (`libraries`, left out when empty) under it.
std::string versionTraceText(std::string_view libraries);

// When the trace variable asks for a trace, writes its first line (versionTraceText), so that
// a pasted trace tells which build made it.
void traceVersion(Runtime& runtime);

// Makes `config`'s exchanges report to the run: the trace when asked for (the token, when
// given, shown as "***"), and the progress line on a terminal, both through the console, which
// keeps them and the run's own lines apart.
void reportToRun(http::TransportConfig& config, Runtime& runtime, ProgressStart start,
                 std::string_view token = {});

// The shared transport of token mode: HTTP/2 when offered, proxy from the environment, 30 s to
// connect and 10 s for the TLS handshake.
http::TransportConfig sharedDefaultConfig(const base::Environment& environment);

// Certificate mode: the client certificate, HTTP/1.1 only, never a proxy, no limits of its own.
http::TransportConfig clientCertificateConfig(const base::Environment& environment,
                                              std::shared_ptr<const http::TlsKeyPair> keyPair);

// Plain downloads: proxy from the environment and the connection limits of the shared
// transport, HTTP/1.1 (faster for large bodies).
http::TransportConfig downloadConfig(const base::Environment& environment);

// The plain client for downloads: downloadConfig's transport, reporting to the run with its
// progress shown at once, no overall time limit, and no plain-http URL, first or redirected.
// Fails only when the HTTP library cannot start.
Expected<http::HttpClient, std::string> makeDownloadClient(Runtime& runtime);

}  // namespace norvane
