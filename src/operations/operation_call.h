// Calling the operation that a run's plan names.
#pragma once

#include "cli/run.h"
#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "service/runtime.h"

namespace norvane::operations {

// Runs the plan's operation with the option values it needs and prints what the run prints for
// it; fails with the operation's failure.
Expected<Ok, Failure> callOperation(const cli::Plan& plan, Runtime& runtime);

}  // namespace norvane::operations
