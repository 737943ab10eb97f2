// Finding and loading the operations module once a run has passed its checks.
#pragma once

#include "cli/run.h"

namespace norvane::cli {

// Loads the module beside or below the running executable and runs the plan's operation in it.
// Fails with the fatal line "ERROR: load operations: <path>: <why>" when the module cannot be
// loaded, is refused (it or its directory could have been written by another user) or comes
// from another build, and otherwise with the operation's own failure.
Expected<Ok, Failure> callLoadedOperation(const Plan& plan);

}  // namespace norvane::cli
