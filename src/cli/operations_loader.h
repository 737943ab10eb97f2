// Finding and loading the operations module once a run has passed its checks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/run.h"

namespace norvane::cli {

// The directory of the installed module relative to the installed executable's own directory,
// e.g. "../lib/norvane".
std::string_view installedModuleDirectory();

// Where the module of the executable in `executableDirectory` is: beside it when a file there
// has the module's name (a build tree), else in the installed layout relative to it.
std::string operationsModulePath(std::string_view executableDirectory,
                                 const std::function<bool(const std::string&)>& exists);

// Loads the module beside or below the running executable and runs the plan's operation in it.
// Fails with the fatal line "ERROR: load operations: ..." and the loader's message when the
// module cannot be loaded, and otherwise with the operation's own failure.
Expected<Ok, Failure> callLoadedOperation(const Plan& plan);

}  // namespace norvane::cli
