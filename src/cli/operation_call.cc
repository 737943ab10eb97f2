// The one place that calls each operation, with the option values it needs.
#include "cli/operation_call.h"

#include "certs/bundle_download.h"
#include "certs/bundle_extraction.h"
#include "devices/deployment.h"
#include "devices/log_config.h"
#include "devices/module_listing.h"
#include "output/pretty_print.h"
#include "queries/application_listing.h"
#include "queries/telemetry_query.h"
#include "service/health_check.h"

namespace norvane::cli {
namespace {

// Turns a plan into the call of its operation and brings the differing results to one shape, Ok or
// a Failure. The small builders pick the option values an operation takes, and callOperation
// switches on the plan's operation. Operations that answer with a JSON object go through a helper:
// outcomeOf drops an answer already printed, while printAnswer and printQueryAnswer print it. The
// others return their result unchanged.
Credentials credentialsOf(const Options& o) {
  return {o.token, o.cert, o.key};
}

// Values are matched by position, and most are strings, so swapping two of them would still
// compile and put a value in the wrong place.
TelemetryQuery telemetryQueryOf(const Options& o) {
  return {o.endpoint,     o.limit,      o.start,      o.end,      o.applicationId,
          o.deviceSerial, o.deviceType, o.metricName, o.timeField};
}

LogConfig logConfigOf(const Options& o) {
  return {o.applicationId, o.deviceSerial, o.logLevel, o.configTimeout};
}

// phase and timeoutHours are both 64-bit integers, so their order here is as easy to swap
// unnoticed as that of the strings.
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
  // Reached only with an answer, so a failed query prints nothing here.
  writeQueryAnswer(console, o.endpoint, *answer, o.pretty);
  return Ok{};
}

}  // namespace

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
    // The module names go as typed, in place of the mask; selectOperation picks this case when
    // --modules is not empty.
    case Operation::sendLogConfigWithModules:
      return printAnswer(doSendLogConfigWithModules(runtime, credentialsOf(o), logConfigOf(o),
                                                    o.modules, o.timeout),
                         runtime.console, o.pretty);
    // moduleMask narrows the 64-bit option value to the 32 bits passed on here.
    case Operation::sendLogConfig:
      return printAnswer(
          doSendLogConfig(runtime, credentialsOf(o), logConfigOf(o), moduleMask(o), o.timeout),
          runtime.console, o.pretty);
    case Operation::queryEndpoint:
      return printQueryAnswer(
          queryEndpoint(runtime, credentialsOf(o), telemetryQueryOf(o), o.timeout), runtime.console,
          o);
  }
  // Each case returns, so only a value outside the enumerators handled above gets here, and it
  // reports success without calling anything.
  return Ok{};
}

}  // namespace norvane::cli
