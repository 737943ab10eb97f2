// What an operation needs from the process around it: the two streams, the environment and a
// way to open HTTP connections. Tests hand in recording and fake versions.
#pragma once

#include <string>

#include "norvane.h"
#include "output/console.h"
#include "platform/base/environment.h"

namespace platform::http {
class TransportFactory;
}

namespace norvane {

struct Runtime {
  Console& console;
  const base::Environment& environment;
  http::TransportFactory& transports;
};

// How a run authenticates: a bearer token, or a client certificate and key in PEM files.
struct Credentials {
  std::string token;
  std::string certPath;
  std::string keyPath;
};

}  // namespace norvane
