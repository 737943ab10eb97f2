// The command-line front end: parses the arguments, makes the checks that hold for every run,
// picks the one operation and runs it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cli/options.h"
#include "cli/selection.h"
#include "norvane.h"
#include "output/console.h"
#include "output/failure.h"
#include "platform/base/environment.h"
#include "platform/base/expected.h"

namespace norvane::cli {

// How a run ends: with `failure`'s line and status 1 when it is set, else with `status`.
struct Outcome {
  int status = 0;
  std::optional<Failure> failure;
};

// The operation a run calls once its command line has passed every check, and its options.
struct Plan {
  Operation operation;
  Options options;
};

// Everything before the operation: parsing, the token fallback, selection and the checks.
// Returns the plan, or how the run ends instead: a help request (usage listing written, status
// 0), a malformed command line (message and usage listing written, status 2) or a failed check.
// `argv` holds the program path first, as the process received it.
Expected<Plan, Outcome> planRun(std::span<const std::string> argv,
                                const base::Environment& environment, Console& console);

// Runs the operation a plan names and prints what the run prints for it; fails with the
// operation's failure.
using OperationCaller = std::function<Expected<Ok, Failure>(const Plan&)>;

// The whole run without exiting: the plan, then `callOperation` with it once every check has
// passed. Help requests, malformed command lines and failed checks never call it.
Outcome runWith(std::span<const std::string> argv, const base::Environment& environment,
                Console& console, const OperationCaller& callOperation);

// Runs the command with the process's arguments and returns its exit status; failures exit
// the process directly. The operations are loaded from their module only when one runs.
int run(int argc, char** argv);

}  // namespace norvane::cli
