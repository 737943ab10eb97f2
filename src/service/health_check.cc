// Placeholder until the service client lands.
#include "service/health_check.h"

namespace norvane {

Expected<Ok, Failure> doHealthCheck(Runtime&, const Credentials&, std::int64_t) {
  return unexpected(Failure::fatal("ERROR: health check: not built yet"));
}

}  // namespace norvane
