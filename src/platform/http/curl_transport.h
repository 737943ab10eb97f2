// Transports on libcurl: real TLS connections, HTTP/2 or HTTP/1.1, one curl handle each so that
// a transport's requests reuse its connections.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/transport.h"

namespace platform::http {

// libcurl's whole-transfer limit in milliseconds for the time a deadline has left: rounded up
// and at least 1; 0 (no limit of libcurl's) when nothing is left to count or the time lies
// beyond what libcurl can hold, in which case the transport watches the deadline itself.
long curlTimeoutMilliseconds(std::optional<std::chrono::nanoseconds> remaining);

// Makes libcurl transports. Pins ("host:port:address") replace the name lookup of their host
// and port, so that tests can reach names on loopback; the program itself gives none.
class CurlTransportFactory final : public TransportFactory {
 public:
  CurlTransportFactory() = default;
  explicit CurlTransportFactory(std::vector<std::string> resolvePins)
      : resolvePins_(std::move(resolvePins)) {}

  // Fails only when libcurl cannot start.
  Expected<std::unique_ptr<Transport>, std::string> make(const TransportConfig& config) override;
  // libcurl's, the TLS library's and nghttp2's, as libcurl reports them.
  std::string libraryVersions() const override;

 private:
  std::vector<std::string> resolvePins_;
};

// The process-wide factory of libcurl transports, without pins.
TransportFactory& curlTransports();

}  // namespace platform::http
