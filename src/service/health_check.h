// The health check: one GET of /health, its answer written to standard output.
#pragma once

#include <cstdint>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "service/runtime.h"

namespace norvane {

// Writes "GET <url>" and the answer (re-encoded when it is JSON, else raw) to standard output;
// returns the failure that ends the run otherwise.
Expected<Ok, Failure> doHealthCheck(Runtime& runtime, const Credentials& credentials,
                                    std::int64_t timeoutSeconds);

}  // namespace norvane
