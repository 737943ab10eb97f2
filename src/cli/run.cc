// The run from arguments to exit status. The operations are reached only through the caller
// handed in, so that a run which ends before one loads none of them.
#include "cli/run.h"

#include <string_view>
#include <vector>

#include "cli/checks.h"
#include "cli/operations_loader.h"

namespace norvane::cli {
namespace {

// Takes a run from the raw arguments to an exit status. planRun parses, selects and checks, and
// gives either a plan or an Outcome that ends the run; runWith passes a plan to the caller it was
// handed and turns the result into an Outcome. run supplies the real console, environment and
// module loader, and alone deals with exiting on a failure.
std::string_view programPath(std::span<const std::string> argv) {
  return argv.empty() ? std::string_view{} : std::string_view{argv.front()};
}

std::span<const std::string> argumentsAfterProgram(std::span<const std::string> argv) {
  // subspan(1) on an empty span is undefined, hence the test.
  return argv.empty() ? argv : argv.subspan(1);
}

}  // namespace

Expected<Plan, Outcome> planRun(std::span<const std::string> argv,
                                const base::Environment& environment, Console& console) {
  auto parsed = parseOptions(argumentsAfterProgram(argv));
  if (std::holds_alternative<flags::HelpRequest>(parsed)) {
    console.err(usageListing(programPath(argv)));
    return unexpected(Outcome{0, std::nullopt});
  }
  if (auto* error = std::get_if<flags::ParseError>(&parsed)) {
    console.err(error->message + "\n" + usageListing(programPath(argv)));
    return unexpected(Outcome{2, std::nullopt});
  }
  if (auto* failure = std::get_if<flags::QuoteFailure>(&parsed))
    return unexpected(Outcome{1, Failure::fatal("ERROR: " + failure->reason)});
  Options options = std::get<Options>(std::move(parsed));
  applyTokenFallback(options, environment);
  const Operation operation = selectOperation(options);
  if (auto failure = checkRun(operation, options))
    return unexpected(Outcome{1, std::move(failure)});
  return Plan{operation, std::move(options)};
}

Outcome runWith(std::span<const std::string> argv, const base::Environment& environment,
                Console& console, const OperationCaller& callOperation) {
  auto plan = planRun(argv, environment, console);
  if (!plan)
    return std::move(plan).error();
  auto done = callOperation(*plan);
  if (!done)
    return Outcome{1, std::move(done).error()};
  return Outcome{0, std::nullopt};
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  FdConsole console;
  base::ProcessEnvironment environment;
  const Outcome outcome = runWith(args, environment, console, callLoadedOperation);
  // Outcomes with status 0 or 2 carry no failure, so they skip this and return normally.
  if (outcome.failure)
    exitWithFailure(console, *outcome.failure, usageListing(programPath(args)));
  return outcome.status;
}

}  // namespace norvane::cli
