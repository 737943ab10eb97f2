// The run from arguments to exit status, and the one place that calls each operation.
#include "cli/run.h"

#include <string_view>
#include <vector>

#include "certs/bundle_download.h"
#include "certs/bundle_extraction.h"
#include "cli/checks.h"
#include "devices/deployment.h"
#include "devices/log_config.h"
#include "devices/module_listing.h"
#include "output/pretty_print.h"
#include "platform/curl_transport.h"
#include "queries/application_listing.h"
#include "queries/telemetry_query.h"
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

TelemetryQuery telemetryQueryOf(const Options& o) {
  return {o.endpoint,     o.limit,      o.start,      o.end,      o.applicationId,
          o.deviceSerial, o.deviceType, o.metricName, o.timeField};
}

LogConfig logConfigOf(const Options& o) {
  return {o.applicationId, o.deviceSerial, o.logLevel, o.configTimeout};
}

Deployment deploymentOf(const Options& o) {
  return {o.applicationId, o.deviceType,  o.version, o.phase,
          o.timeoutHours,  o.autoAdvance, o.notes};
}

// For the operations that print their own answer: only the outcome matters here.
Expected<Ok, Failure> outcomeOf(Expected<json::JsonObject, Failure> answer) {
  if (!answer)
    return unexpected(std::move(answer.error()));
  return Ok{};
}

// The log configuration push hands its answer back for the run to print.
Expected<Ok, Failure> printAnswer(Expected<json::JsonObject, Failure> answer, Console& console,
                                  bool pretty) {
  if (!answer)
    return unexpected(std::move(answer.error()));
  prettyPrint(console, *answer, pretty);
  return Ok{};
}

// The telemetry answer, then its count summary.
Expected<Ok, Failure> printQueryAnswer(Expected<json::JsonObject, Failure> answer, Console& console,
                                       const Options& o) {
  if (!answer)
    return unexpected(std::move(answer.error()));
  writeQueryAnswer(console, o.endpoint, *answer, o.pretty);
  return Ok{};
}

Expected<Ok, Failure> callOperation(const Plan& plan, Runtime& runtime) {
  const Options& o = plan.options;
  switch (plan.operation) {
    case Operation::healthCheck:
      return doHealthCheck(runtime, credentialsOf(o), o.timeout);
    case Operation::listApplications:
      return outcomeOf(doListApplications(runtime, credentialsOf(o), o.timeout, o.pretty));
    case Operation::downloadCerts:
      return doDownloadCerts(runtime, credentialsOf(o), o.timeout);
    case Operation::extractCerts:
      return doExtractCerts(runtime, credentialsOf(o), o.timeout, o.outputDir, o.projectType);
    case Operation::createDeployment:
      return outcomeOf(
          doCreateDeployment(runtime, credentialsOf(o), deploymentOf(o), o.timeout, o.pretty));
    case Operation::listModules:
      return doListModules(runtime, credentialsOf(o), o.applicationId, o.deviceSerial, o.timeout,
                           o.pretty);
    case Operation::sendLogConfigWithModules:
      return printAnswer(doSendLogConfigWithModules(runtime, credentialsOf(o), logConfigOf(o),
                                                    o.modules, o.timeout),
                         runtime.console, o.pretty);
    case Operation::sendLogConfig:
      return printAnswer(
          doSendLogConfig(runtime, credentialsOf(o), logConfigOf(o), moduleMask(o), o.timeout),
          runtime.console, o.pretty);
    case Operation::queryEndpoint:
      return printQueryAnswer(
          queryEndpoint(runtime, credentialsOf(o), telemetryQueryOf(o), o.timeout), runtime.console,
          o);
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
