// The command's options: their values, the one table that declares them, and parsing into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "norvane.h"
#include "platform/base/environment.h"
#include "platform/flags/flags.h"

namespace norvane::cli {

// The parsed option values, one field per option. Members start at the kind's zero value;
// `defaultOptions()` holds the declared defaults.
struct Options {
  std::string token;
  std::string cert;
  std::string key;
  bool health = false;
  std::string endpoint;
  bool sendLogConfig = false;
  bool listModules = false;
  std::string logLevel;
  std::uint64_t moduleFlags = 0;
  std::string modules;
  std::int64_t configTimeout = 0;
  std::string start;
  std::string end;
  std::string applicationId;
  std::string deviceSerial;
  std::string metricName;
  std::string timeField;
  std::int64_t limit = 0;
  std::int64_t timeout = 0;
  bool pretty = false;
  bool listApplications = false;
  bool createDeployment = false;
  std::string deviceType;
  std::string version;
  std::int64_t phase = 0;
  std::int64_t timeoutHours = 0;
  bool autoAdvance = false;
  std::string notes;
  bool downloadCerts = false;
  bool extractCerts = false;
  std::string outputDir;
  std::string projectType;

  bool operator==(const Options&) const = default;
};

// Where an option's value lands in `Options`; the alternative matches the option's kind.
using OptionField = std::variant<std::string Options::*, bool Options::*, std::int64_t Options::*,
                                 std::uint64_t Options::*>;

// Every option in declaration order, with the field it fills.
struct OptionTable {
  std::vector<flags::Spec> specs;
  std::vector<OptionField> fields;
};

// The table of all options; built once.
const OptionTable& optionTable();

// Every option at its declared default.
Options defaultOptions();

// The environment variable that supplies the token when the option leaves it empty.
inline constexpr std::string_view kTokenVariable = "NORVANE_API_TOKEN";

using ParsedOptions =
    std::variant<Options, flags::HelpRequest, flags::ParseError, flags::QuoteFailure>;

// Parses the arguments after the program path into `Options`; returns a help request or the
// parse error's message instead when the command line asks for help or is malformed, or the
// failure to load what that message needs.
ParsedOptions parseOptions(std::span<const std::string> args);

// Takes the token from NORVANE_API_TOKEN when the option is empty and the variable is set and
// non-empty.
void applyTokenFallback(Options& options, const base::Environment& environment);

// "Usage of <program>:" and every option's entry, for standard error.
std::string usageListing(std::string_view program);

}  // namespace norvane::cli
