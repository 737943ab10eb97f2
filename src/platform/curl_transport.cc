// Placeholder until the libcurl transport lands.
#include "platform/curl_transport.h"

namespace norvane {

TransportFactory& curlTransports() {
  static TransportFactory factory;
  return factory;
}

}  // namespace norvane
