// The order in which the operation switches take precedence.
#include "cli/selection.h"

namespace norvane::cli {

// Settles on one operation when several switches are given, by testing them in a fixed order:
// --health with --extract-certs runs the health check, and no switch at all means a query.
Operation selectOperation(const Options& options) {
  if (options.health)
    return Operation::healthCheck;
  if (options.listApplications)
    return Operation::listApplications;
  if (options.downloadCerts)
    return Operation::downloadCerts;
  if (options.extractCerts)
    return Operation::extractCerts;
  if (options.createDeployment)
    return Operation::createDeployment;
  if (options.listModules)
    return Operation::listModules;
  if (options.sendLogConfig)
    return options.modules.empty() ? Operation::sendLogConfig : Operation::sendLogConfigWithModules;
  return Operation::queryEndpoint;
}

std::uint32_t moduleMask(const Options& options) {
  // Keeps the low 32 bits: 4294967295 stays all ones, while 4294967296 becomes 0.
  return static_cast<std::uint32_t>(options.moduleFlags & 0xFFFF'FFFFu);
}

}  // namespace norvane::cli
