// Transports on libcurl: real TLS connections, HTTP/2 or HTTP/1.1, one curl handle each so that
// a transport's requests reuse its connections.
#pragma once

#include "platform/transport.h"

namespace norvane {

// The process-wide factory of libcurl transports.
TransportFactory& curlTransports();

}  // namespace norvane
