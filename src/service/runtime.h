// What an operation needs from the process around it: the two streams, the environment and a
// way to open HTTP connections. Tests hand in recording and fake versions.
#pragma once

#include <cstdint>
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

// What every operation is given besides its own values: how it authenticates, its overall time
// limit in seconds (zero or less: none) and whether the answer it prints is indented.
struct CallSettings {
  Credentials credentials;
  std::int64_t timeoutSeconds = 0;
  bool pretty = false;
};

}  // namespace norvane
