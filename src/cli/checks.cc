// The checks made before any request: each yields the plain error line that rejects the run.
#include "cli/checks.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "norvane.h"
#include "platform/text/quote.h"

namespace norvane::cli {
namespace {

// Rejects a command line that cannot work, purely from the option values: nothing here does I/O or
// changes the options. checkRun chains the credential checks and checkOperation, which switches to
// the helper for the operation. Each step returns at its first failure, so a run reports a single
// problem, and an empty optional means the step passed. The token fallback must already have been
// applied, since a token from the environment counts like a typed one.
constexpr std::array<std::string_view, 5> kEndpoints = {"logs", "events", "metrics", "device-types",
                                                        "artifact-versions"};

// The failure for an empty required option; values are not trimmed, so blanks count as given.
std::optional<Failure> requireValue(const std::string& value, std::string_view option,
                                    std::string_view forOperation) {
  if (!value.empty())
    return std::nullopt;
  return Failure::plainError("ERROR: --" + std::string(option) + " is required for --" +
                             std::string(forOperation));
}

// The plain error line `message` followed by `value` in %q form; the dated load failure instead
// when writing the value needs the Unicode table and that cannot be loaded.
Failure withQuoted(std::string message, std::string_view value) {
  auto quoted = text::quote(value);
  if (!quoted)
    return Failure::fatal("ERROR: " + std::move(quoted).error());
  return Failure::plainError(std::move(message) + *quoted);
}

std::optional<Failure> checkCreateDeployment(const Options& o) {
  if (auto failure = requireValue(o.applicationId, "application-id", "create-deployment"))
    return failure;
  if (auto failure = requireValue(o.deviceType, "device-type", "create-deployment"))
    return failure;
  return requireValue(o.version, "version", "create-deployment");
}

std::optional<Failure> checkDeviceTarget(const Options& o, std::string_view forOperation) {
  if (auto failure = requireValue(o.applicationId, "application-id", forOperation))
    return failure;
  return requireValue(o.deviceSerial, "device-serial", forOperation);
}

// The order matters: an unknown endpoint is reported before anything it would require, and a
// missing start before a bad time field.
std::optional<Failure> checkQuery(const Options& o) {
  if (std::find(kEndpoints.begin(), kEndpoints.end(), o.endpoint) == kEndpoints.end())
    return withQuoted(
        "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
        "artifact-versions; got ",
        o.endpoint);
  if ((o.endpoint == "device-types" || o.endpoint == "artifact-versions") &&
      o.applicationId.empty())
    return Failure::plainError("ERROR: --application-id is required for --endpoint " + o.endpoint);
  if (o.endpoint != "logs")
    return std::nullopt;
  if (o.start.empty())
    return Failure::plainError("ERROR: --start is required for --endpoint logs (e.g. --start 1h)",
                               UsageListing::follows);
  if (o.timeField != "_time" && o.timeField != "inserted_at")
    return withQuoted(R"(ERROR: --time-field must be "_time" or "inserted_at", got )", o.timeField);
  return std::nullopt;
}

}  // namespace

std::optional<Failure> checkCredentialExclusivity(const Options& o) {
  // One of the two paths is enough to conflict with a token. Without a token, a lone --cert passes
  // here and is caught by checkCredentialsPresent.
  if (!o.token.empty() && (!o.cert.empty() || !o.key.empty()))
    return Failure::plainError("ERROR: --token and --cert/--key are mutually exclusive");
  return std::nullopt;
}

std::optional<Failure> checkCredentialsPresent(const Options& o) {
  if (o.token.empty() && (o.cert.empty() || o.key.empty()))
    return Failure::plainError(
        "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
        "authenticated requests",
        UsageListing::follows);
  return std::nullopt;
}

std::optional<Failure> checkOperation(Operation operation, const Options& o) {
  switch (operation) {
    case Operation::healthCheck:
    case Operation::listApplications:
    case Operation::downloadCerts:
    case Operation::extractCerts:
      return std::nullopt;
    case Operation::createDeployment:
      return checkCreateDeployment(o);
    case Operation::listModules:
      return checkDeviceTarget(o, "list-modules");
    // Both variants come from the one --send-log-config switch, so they share the option name
    // shown in the message.
    case Operation::sendLogConfigWithModules:
    case Operation::sendLogConfig:
      return checkDeviceTarget(o, "send-log-config");
    case Operation::queryEndpoint:
      return checkQuery(o);
  }
  // Every case returns, and without a default label a compiler can warn when a new Operation has
  // no case.
  return std::nullopt;
}

std::optional<Failure> checkRun(Operation operation, const Options& o) {
  if (auto failure = checkCredentialExclusivity(o))
    return failure;
  // The health check needs no credentials, so it works before any are set up.
  if (operation != Operation::healthCheck) {
    if (auto failure = checkCredentialsPresent(o))
      return failure;
  }
  return checkOperation(operation, o);
}

}  // namespace norvane::cli
