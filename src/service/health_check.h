// The health check: one GET of /health, its answer written to standard output.
#pragma once

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "service/runtime.h"

namespace norvane {

// Writes "GET <url>" and the answer (re-encoded indented when it is JSON, else raw) to standard
// output; fails with the failure that ends the run. The pretty setting plays no part.
Expected<Ok, Failure> doHealthCheck(Runtime& runtime, const CallSettings& settings);

}  // namespace norvane
