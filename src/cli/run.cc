// The run from arguments to exit status, and the one place that calls each operation.
#include "cli/run.h"

#include <string_view>
#include <vector>

#include "certs/bundle_download.h"
#include "certs/bundle_extraction.h"
#include "cli/checks.h"
#include "platform/curl_transport.h"
#include "service/health_check.h"

namespace norvane::cli {
namespace {

std::string_view programPath(std::span<const std::string> argv) {
  return argv.empty() ? std::string_view{} : std::string_view{argv.front()};
}

std::span<const std::string> argumentsAfterProgram(std::span<const std::string> argv) {
  return argv.empty() ? argv : argv.subspan(1);
}

Credentials credentialsOf(const Options& o) {
  return {o.token, o.cert, o.key};
}

Expected<Ok, Failure> notBuiltYet(std::string_view what) {
  return unexpected(Failure::plainError("ERROR: " + std::string(what) + " is not built yet"));
}

Expected<Ok, Failure> callOperation(const Plan& plan, Runtime& runtime) {
  const Options& o = plan.options;
  switch (plan.operation) {
    case Operation::healthCheck:
      return doHealthCheck(runtime, credentialsOf(o), o.timeout);
    case Operation::listApplications:
      return notBuiltYet("--list-applications");
    case Operation::downloadCerts:
      return doDownloadCerts(runtime, credentialsOf(o), o.timeout);
    case Operation::extractCerts:
      return doExtractCerts(runtime, credentialsOf(o), o.timeout, o.outputDir, o.projectType);
    case Operation::createDeployment:
      return notBuiltYet("--create-deployment");
    case Operation::listModules:
      return notBuiltYet("--list-modules");
    case Operation::sendLogConfigWithModules:
      return notBuiltYet("--send-log-config with --modules");
    case Operation::sendLogConfig:  // takes moduleMask(o), the low 32 bits of --module-flags
      return notBuiltYet("--send-log-config");
    case Operation::queryEndpoint:
      return notBuiltYet("the telemetry query");
  }
  return Ok{};
}

}  // namespace

Expected<Plan, Outcome> planRun(std::span<const std::string> argv, const Environment& environment,
                                Console& console) {
  auto parsed = parseOptions(argumentsAfterProgram(argv));
  if (std::holds_alternative<flags::HelpRequest>(parsed)) {
    console.err(usageListing(programPath(argv)));
    return unexpected(Outcome{0, std::nullopt});
  }
  if (auto* error = std::get_if<flags::ParseError>(&parsed)) {
    console.err(error->message + "\n" + usageListing(programPath(argv)));
    return unexpected(Outcome{2, std::nullopt});
  }
  Options options = std::get<Options>(std::move(parsed));
  applyTokenFallback(options, environment);
  const Operation operation = selectOperation(options);
  if (auto failure = checkRun(operation, options))
    return unexpected(Outcome{1, std::move(failure)});
  return Plan{operation, std::move(options)};
}

Outcome runWith(std::span<const std::string> argv, Runtime& runtime) {
  auto plan = planRun(argv, runtime.environment, runtime.console);
  if (!plan)
    return std::move(plan).error();
  auto done = callOperation(*plan, runtime);
  if (!done)
    return Outcome{1, std::move(done).error()};
  return Outcome{0, std::nullopt};
}

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  FdConsole console;
  ProcessEnvironment environment;
  Runtime runtime{console, environment, curlTransports()};
  const Outcome outcome = runWith(args, runtime);
  if (outcome.failure)
    exitWithFailure(console, *outcome.failure, usageListing(programPath(args)));
  return outcome.status;
}

}  // namespace norvane::cli
