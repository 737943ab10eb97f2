// How the program reaches HTTP servers: a factory of transports, real (libcurl) or fake (tests).
#pragma once

namespace norvane {

class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
};

}  // namespace norvane
