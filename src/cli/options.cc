// The option table as data, and the step from parsed values to `Options`.
#include "cli/options.h"

#include <type_traits>

#include "service/settings.h"

namespace norvane::cli {
namespace {

struct Option {
  flags::Spec spec;
  OptionField field;
};

// The default's type follows the field's, so a table row cannot pair a field with a default of
// another kind.
template <class T>
Option option(std::string name, T Options::*field, std::type_identity_t<T> defaultValue,
              std::string usage) {
  return {flags::Spec{std::move(name), flags::Value(std::move(defaultValue)), std::move(usage)},
          field};
}

std::vector<Option> declaredOptions() {
  // Built from the constants, so that the help text names the same variable that
  // applyTokenFallback reads.
  const std::string tokenUsage = "API token (starts with " + std::string(settings::kTokenPrefix) +
                                 "). Falls back to " + std::string(kTokenVariable) +
                                 " env var if not set.";
  return {
      option("token", &Options::token, "", tokenUsage),
      option("cert", &Options::cert, "", "Path to client certificate PEM file (mTLS auth)"),
      option("key", &Options::key, "", "Path to client private key PEM file (mTLS auth)"),
      option("health", &Options::health, false, "Call /health and exit"),
      option("endpoint", &Options::endpoint, "logs",
             "Endpoint to query: \"logs\", \"events\", \"metrics\", \"device-types\", or "
             "\"artifact-versions\""),
      option("send-log-config", &Options::sendLogConfig, false,
             "Push a log configuration to a device via POST /log-config"),
      option("list-modules", &Options::listModules, false,
             "List available log modules for a device (requires --application-id and "
             "--device-serial)"),
      option("log-level", &Options::logLevel, "INFO",
             "Log level to push: DEBUG, INFO, WARNING, ERROR, CRITICAL (used with "
             "--send-log-config)"),
      option("module-flags", &Options::moduleFlags, 4294967295,
             "32-bit module enable bitfield; use 4294967295 for all modules (used with "
             "--send-log-config)"),
      option("modules", &Options::modules, "",
             "Comma-separated module names to enable, e.g. SYSTEM,SENSOR (alternative to "
             "--module-flags; used with --send-log-config)"),
      option("config-timeout", &Options::configTimeout, 300,
             "Seconds before device reverts to default config (used with --send-log-config)"),
      option("start", &Options::start, "",
             "Start time (RFC3339, relative like \"1h\"/\"24h\", or epoch float)"),
      option("end", &Options::end, "now", "End time (RFC3339, relative, epoch float, or \"now\")"),
      option("application-id", &Options::applicationId, "",
             "Filter by application_id (omit for all)"),
      option("device-serial", &Options::deviceSerial, "", "Filter by device_serial (omit for all)"),
      option("metric-name", &Options::metricName, "",
             "Metrics endpoint only: filter by metric_name"),
      option("time-field", &Options::timeField, "_time",
             "Timestamp field: \"_time\" (device clock) or \"inserted_at\" (ingest time)"),
      option("limit", &Options::limit, 1000,
             "Maximum number of log entries to return (default: 1000, max: 10000)"),
      option("timeout", &Options::timeout, 30, "HTTP request timeout in seconds"),
      option("pretty", &Options::pretty, true, "Pretty-print JSON output"),
      option("list-applications", &Options::listApplications, false,
             "List applications for the authenticated customer"),
      option("create-deployment", &Options::createDeployment, false,
             "Create a new firmware deployment"),
      option("device-type", &Options::deviceType, "",
             "Target device type (used with --create-deployment and --endpoint "
             "device-types/artifact-versions)"),
      option("version", &Options::version, "",
             "Firmware version to deploy (used with --create-deployment)"),
      option("phase", &Options::phase, 1,
             "Deployment rollout phase 1-10 (used with --create-deployment)"),
      option("timeout-hours", &Options::timeoutHours, 6,
             "Deployment timeout in hours (used with --create-deployment)"),
      option("auto-advance", &Options::autoAdvance, false,
             "Auto-advance to next phase on success (used with --create-deployment)"),
      option("notes", &Options::notes, "",
             "Optional deployment notes (used with --create-deployment)"),
      option("download-certs", &Options::downloadCerts, false,
             "Download the certificate bundle zip for this account"),
      option("extract-certs", &Options::extractCerts, false,
             "Download and extract the certificate bundle to --output-dir"),
      option("output-dir", &Options::outputDir, ".",
             "Directory to extract certificate files into (used with --extract-certs)"),
      option("project-type", &Options::projectType, "",
             "Project type for integration hints: \"python\", \"embedded\", or \"all\" (used with "
             "--extract-certs)"),
  };
}

OptionTable buildTable() {
  OptionTable table;
  // The rows are a temporary that lives for the loop, so each spec can be moved out. Pushing both
  // halves in one pass keeps specs[i] and fields[i] about the same option.
  for (auto& row : declaredOptions()) {
    table.specs.push_back(std::move(row.spec));
    table.fields.push_back(row.field);
  }
  return table;
}

Options optionsFrom(const flags::Values& values) {
  const auto& fields = optionTable().fields;
  Options options;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(options.*field)>;
          options.*field = std::get<T>(values[i]);
        },
        fields[i]);
  }
  return options;
}

}  // namespace

const OptionTable& optionTable() {
  // A function-local static is initialised once, on the first call, even with several threads, and
  // the reference stays valid until static destruction at exit.
  static const OptionTable table = buildTable();
  return table;
}

Options defaultOptions() {
  flags::Values defaults;
  for (const auto& spec : optionTable().specs)
    defaults.push_back(spec.defaultValue);
  return optionsFrom(defaults);
}

ParsedOptions parseOptions(std::span<const std::string> args) {
  auto parsed = flags::parse(optionTable().specs, args);
  if (auto* values = std::get_if<flags::Values>(&parsed))
    return optionsFrom(*values);
  if (auto* error = std::get_if<flags::ParseError>(&parsed))
    return std::move(*error);
  if (auto* failure = std::get_if<flags::QuoteFailure>(&parsed))
    return std::move(*failure);
  return flags::HelpRequest{};
}

void applyTokenFallback(Options& options, const base::Environment& environment) {
  // A typed token wins over the variable. The fallback ignores --cert and --key, so with the
  // variable set they meet a token and fail checkCredentialExclusivity.
  if (!options.token.empty())
    return;
  if (auto token = environment.nonEmpty(kTokenVariable))
    options.token = std::move(*token);
}

std::string usageListing(std::string_view program) {
  return flags::usageListing(program, optionTable().specs);
}

}  // namespace norvane::cli
