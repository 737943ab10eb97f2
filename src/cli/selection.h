// Which one operation a run performs, chosen from the options by a fixed precedence.
#pragma once

#include <cstdint>

#include "cli/options.h"

namespace norvane::cli {

enum class Operation {
  healthCheck,
  listApplications,
  downloadCerts,
  extractCerts,
  createDeployment,
  listModules,
  sendLogConfigWithModules,
  sendLogConfig,
  queryEndpoint,
};

// The operation the options ask for: the health check before everything, then the application
// listing, bundle download, bundle extraction, deployment creation, module listing and log
// configuration push (by names when --modules is non-empty, else by bit mask); the telemetry
// query when none of them is set. Options of the operations not chosen are ignored.
Operation selectOperation(const Options& options);

// The module mask the bit-mask push sends: the low 32 bits of --module-flags; higher bits are
// dropped.
std::uint32_t moduleMask(const Options& options);

}  // namespace norvane::cli
