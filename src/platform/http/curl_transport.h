// Transports on libcurl: real TLS connections, HTTP/2 or HTTP/1.1, one curl handle each so that
// a transport's requests reuse its connections.
#pragma once

#include <chrono>
#include <optional>

#include "platform/http/transport.h"

namespace platform::http {

// libcurl's whole-transfer limit in milliseconds for the time a deadline has left: rounded up
// and at least 1; 0 (no limit of libcurl's) when nothing is left to count or the time lies
// beyond what libcurl can hold, in which case the transport watches the deadline itself.
long curlTimeoutMilliseconds(std::optional<std::chrono::nanoseconds> remaining);

// The process-wide factory of libcurl transports.
TransportFactory& curlTransports();

}  // namespace platform::http
