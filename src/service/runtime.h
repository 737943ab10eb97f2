// What an operation needs from the process around it: the two streams, the environment and a
// way to open HTTP connections. Tests hand in recording and fake versions.
#pragma once

#include <string>

#include "output/console.h"
#include "platform/environment.h"

namespace norvane {

class TransportFactory;

struct Runtime {
  Console& console;
  const Environment& environment;
  TransportFactory& transports;
};

// How a run authenticates: a bearer token, or a client certificate and key in PEM files.
struct Credentials {
  std::string token;
  std::string certPath;
  std::string keyPath;
};

}  // namespace norvane
