// The one place that calls each operation, with the option values it needs.
#include "operations/operation_call.h"

#include "certs/bundle_download.h"
#include "certs/bundle_extraction.h"
#include "devices/deployment.h"
#include "devices/log_config.h"
#include "devices/module_listing.h"
#include "output/pretty_print.h"
#include "queries/application_listing.h"
#include "queries/telemetry_query.h"
#include "service/health_check.h"

namespace norvane::operations {
namespace {

using cli::Operation;
using cli::Options;
using cli::Plan;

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

// Hands a successful answer to `print`; an operation that printed its answer itself passes
// printedAlready.
template <typename Print>
Expected<Ok, Failure> finish(Expected<json::JsonObject, Failure> answer, Print print) {
  if (!answer)
    return unexpected(std::move(answer.error()));
  print(*answer);
  return Ok{};
}

void printedAlready(const json::JsonObject&) {}

}  // namespace

Expected<Ok, Failure> callOperation(const Plan& plan, Runtime& runtime) {
  const Options& o = plan.options;
  // The log configuration push hands its answer back for the run to print.
  const auto printLogConfigAnswer = [&](const json::JsonObject& answer) {
    prettyPrint(runtime.console, answer, o.pretty);
  };
  switch (plan.operation) {
    case Operation::healthCheck:
      return doHealthCheck(runtime, credentialsOf(o), o.timeout);
    case Operation::listApplications:
      return doListApplications(runtime, credentialsOf(o), o.timeout, o.pretty);
    case Operation::downloadCerts:
      return doDownloadCerts(runtime, credentialsOf(o), o.timeout);
    case Operation::extractCerts:
      return doExtractCerts(runtime, credentialsOf(o), o.timeout, o.outputDir, o.projectType);
    case Operation::createDeployment:
      return finish(
          doCreateDeployment(runtime, credentialsOf(o), deploymentOf(o), o.timeout, o.pretty),
          printedAlready);
    case Operation::listModules:
      return doListModules(runtime, credentialsOf(o), o.applicationId, o.deviceSerial, o.timeout,
                           o.pretty);
    case Operation::sendLogConfigWithModules:
      return finish(doSendLogConfigWithModules(runtime, credentialsOf(o), logConfigOf(o), o.modules,
                                               o.timeout),
                    printLogConfigAnswer);
    case Operation::sendLogConfig:
      return finish(
          doSendLogConfig(runtime, credentialsOf(o), logConfigOf(o), moduleMask(o), o.timeout),
          printLogConfigAnswer);
    case Operation::queryEndpoint:
      return finish(queryEndpoint(runtime, credentialsOf(o), telemetryQueryOf(o), o.timeout),
                    [&](const json::JsonObject& answer) {
                      writeQueryAnswer(runtime.console, o.endpoint, answer, o.pretty);
                    });
  }
  return Ok{};
}

}  // namespace norvane::operations
