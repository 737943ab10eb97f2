// The one place that calls each operation, with the option values it needs.
#include "operations/operation_call.h"

#include "certs/bundle_download.h"
#include "certs/bundle_extraction.h"
#include "devices/deployment.h"
#include "devices/log_config.h"
#include "devices/module_listing.h"
#include "queries/application_listing.h"
#include "queries/telemetry_query.h"
#include "service/health_check.h"

namespace norvane::operations {
namespace {

using cli::Operation;
using cli::Options;
using cli::Plan;

// Translates a run's options into the argument structs of the operations and calls the one
// operation the plan names. callOperation builds the call settings up front because every
// operation takes them, and builds an operation's own struct only inside its case. The converters
// map field to field and check nothing. A failure returns to the caller as the operation gave it.
CallSettings callSettingsOf(const Options& o) {
  return {.credentials = {.token = o.token, .certPath = o.cert, .keyPath = o.key},
          .timeoutSeconds = o.timeout,
          .pretty = o.pretty};
}

TelemetryQuery telemetryQueryOf(const Options& o) {
  return {.endpoint = o.endpoint,
          .limit = o.limit,
          .start = o.start,
          .end = o.end,
          .applicationId = o.applicationId,
          .deviceSerial = o.deviceSerial,
          .deviceType = o.deviceType,
          .metricName = o.metricName,
          .timeField = o.timeField};
}

LogConfig logConfigOf(const Options& o) {
  // configTimeout is how long the device keeps the configuration; it is separate from the timeout
  // in the call settings, which goes to the client that makes the request.
  return {.applicationId = o.applicationId,
          .deviceSerial = o.deviceSerial,
          .logLevel = o.logLevel,
          .configTimeoutSeconds = o.configTimeout};
}

Deployment deploymentOf(const Options& o) {
  // Designated initialisers must follow the order in which Deployment declares its fields, so
  // reordering the struct means reordering this list.
  return {.applicationId = o.applicationId,
          .deviceType = o.deviceType,
          .version = o.version,
          .phase = o.phase,
          .timeoutHours = o.timeoutHours,
          .autoAdvance = o.autoAdvance,
          .notes = o.notes};
}

Device deviceOf(const Options& o) {
  return {.applicationId = o.applicationId, .deviceSerial = o.deviceSerial};
}

ExtractionTarget extractionTargetOf(const Options& o) {
  return {.outputDir = o.outputDir, .projectType = o.projectType};
}

}  // namespace

Expected<Ok, Failure> callOperation(const Plan& plan, Runtime& runtime) {
  // A reference into the plan: the names push receives a view of o.modules, so the plan must
  // outlive the call.
  const Options& o = plan.options;
  const CallSettings settings = callSettingsOf(o);
  // There is no default case, which lets a compiler's switch warning point out an Operation value
  // added without a call here.
  switch (plan.operation) {
    case Operation::healthCheck:
      return doHealthCheck(runtime, settings);
    case Operation::listApplications:
      return doListApplications(runtime, settings);
    case Operation::downloadCerts:
      return doDownloadCerts(runtime, settings);
    case Operation::extractCerts:
      return doExtractCerts(runtime, settings, extractionTargetOf(o));
    case Operation::createDeployment:
      return doCreateDeployment(runtime, settings, deploymentOf(o));
    case Operation::listModules:
      return doListModules(runtime, settings, deviceOf(o));
    case Operation::sendLogConfigWithModules:
      // The modules text is passed as typed; the push splits and cleans it.
      return doSendLogConfigWithModules(runtime, settings, logConfigOf(o), o.modules);
    case Operation::sendLogConfig:
      // moduleMask keeps the low 32 bits, so an option value of 4294967299, which is 2^32 + 3, is
      // pushed as 3.
      return doSendLogConfig(runtime, settings, logConfigOf(o), moduleMask(o));
    case Operation::queryEndpoint:
      return queryEndpoint(runtime, settings, telemetryQueryOf(o));
  }
  // Each case returns, so this is reached only when the operation matches none of them; the result
  // is then success with nothing called.
  return Ok{};
}

}  // namespace norvane::operations
