/*
 * Checks the command line from both ends: the help text made by usageListing and the Options value
 * made by parseOptions. parseOptions returns either the filled Options or a ParseError with its
 * message, and the tests unpack the one they expect. documentedDefaults supplies the expected
 * result of a run without arguments and the starting point for the rows that change a field or
 * two. Taking the token from the environment is a separate step, applyTokenFallback, which works
 * on an Options value that is already filled.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvane::cli {
namespace {

// Written out by hand, entry by entry, from the documented option list.
constexpr std::string_view kListing =
    "Usage of ./bin/norvane:\n"
    "  -application-id string\n"
    "    \tFilter by application_id (omit for all)\n"
    "  -auto-advance\n"
    "    \tAuto-advance to next phase on success (used with --create-deployment)\n"
    "  -cert string\n"
    "    \tPath to client certificate PEM file (mTLS auth)\n"
    "  -config-timeout int\n"
    "    \tSeconds before device reverts to default config (used with --send-log-config) "
    "(default 300)\n"
    "  -create-deployment\n"
    "    \tCreate a new firmware deployment\n"
    "  -device-serial string\n"
    "    \tFilter by device_serial (omit for all)\n"
    "  -device-type string\n"
    "    \tTarget device type (used with --create-deployment and --endpoint "
    "device-types/artifact-versions)\n"
    "  -download-certs\n"
    "    \tDownload the certificate bundle zip for this account\n"
    "  -end string\n"
    "    \tEnd time (RFC3339, relative, epoch float, or \"now\") (default \"now\")\n"
    "  -endpoint string\n"
    "    \tEndpoint to query: \"logs\", \"events\", \"metrics\", \"device-types\", or "
    "\"artifact-versions\" (default \"logs\")\n"
    "  -extract-certs\n"
    "    \tDownload and extract the certificate bundle to --output-dir\n"
    "  -health\n"
    "    \tCall /health and exit\n"
    "  -key string\n"
    "    \tPath to client private key PEM file (mTLS auth)\n"
    "  -limit int\n"
    "    \tMaximum number of log entries to return (default: 1000, max: 10000) (default 1000)\n"
    "  -list-applications\n"
    "    \tList applications for the authenticated customer\n"
    "  -list-modules\n"
    "    \tList available log modules for a device (requires --application-id and "
    "--device-serial)\n"
    "  -log-level string\n"
    "    \tLog level to push: DEBUG, INFO, WARNING, ERROR, CRITICAL (used with "
    "--send-log-config) (default \"INFO\")\n"
    "  -metric-name string\n"
    "    \tMetrics endpoint only: filter by metric_name\n"
    "  -module-flags uint\n"
    "    \t32-bit module enable bitfield; use 4294967295 for all modules (used with "
    "--send-log-config) (default 4294967295)\n"
    "  -modules string\n"
    "    \tComma-separated module names to enable, e.g. SYSTEM,SENSOR (alternative to "
    "--module-flags; used with --send-log-config)\n"
    "  -notes string\n"
    "    \tOptional deployment notes (used with --create-deployment)\n"
    "  -output-dir string\n"
    "    \tDirectory to extract certificate files into (used with --extract-certs) "
    "(default \".\")\n"
    "  -phase int\n"
    "    \tDeployment rollout phase 1-10 (used with --create-deployment) (default 1)\n"
    "  -pretty\n"
    "    \tPretty-print JSON output (default true)\n"
    "  -project-type string\n"
    "    \tProject type for integration hints: \"python\", \"embedded\", or \"all\" (used "
    "with --extract-certs)\n"
    "  -send-log-config\n"
    "    \tPush a log configuration to a device via POST /log-config\n"
    "  -start string\n"
    "    \tStart time (RFC3339, relative like \"1h\"/\"24h\", or epoch float)\n"
    "  -time-field string\n"
    "    \tTimestamp field: \"_time\" (device clock) or \"inserted_at\" (ingest time) "
    "(default \"_time\")\n"
    "  -timeout int\n"
    "    \tHTTP request timeout in seconds (default 30)\n"
    "  -timeout-hours int\n"
    "    \tDeployment timeout in hours (used with --create-deployment) (default 6)\n"
    "  -token string\n"
    "    \tAPI token (starts with nvk_). Falls back to NORVANE_API_TOKEN env var if not set.\n"
    "  -version string\n"
    "    \tFirmware version to deploy (used with --create-deployment)\n";

// The whole text is compared, so a change in the wording, order or spacing of an option shows up
// here. Options are listed by name, switches carry no type word, and a default is printed where it
// is not empty, zero or false: -phase ends in (default 1), while -health shows none. The program
// path is printed as given.
TEST(OptionsTest, UsageListingMatchesTheDocumentedText) {
  EXPECT_EQ(usageListing("./bin/norvane"), kListing);
}

// Written out separately from the option table, so that a default changed there fails a test.
// Fields not set here keep the value a fresh Options has.
Options documentedDefaults() {
  Options o;
  o.endpoint = "logs";
  o.logLevel = "INFO";
  o.moduleFlags = 4294967295u;
  o.configTimeout = 300;
  o.end = "now";
  o.timeField = "_time";
  o.limit = 1000;
  o.timeout = 30;
  o.pretty = true;
  o.phase = 1;
  o.timeoutHours = 6;
  o.outputDir = ".";
  return o;
}

TEST(OptionsTest, DefaultsAreTheDeclaredOnes) {
  EXPECT_EQ(defaultOptions(), documentedDefaults());
  // An empty command line must give the same result as defaultOptions.
  EXPECT_EQ(std::get<Options>(parseOptions({})), documentedDefaults());
  // A new option changes this count, and it also needs an entry in kListing and an argument in the
  // next test.
  EXPECT_EQ(optionTable().specs.size(), 32u);
}

TEST(OptionsTest, EveryOptionFillsItsOwnField) {
  // The text values all differ from one another, and so do the numbers, so two swapped fields of
  // either kind make the comparison fail. --pretty is given as false because true is its default
  // and would prove nothing.
  const std::vector<std::string> args = {
      "--token=t",
      "--cert=c",
      "--key=k",
      "--health",
      "--endpoint=e",
      "--send-log-config",
      "--list-modules",
      "--log-level=L",
      "--module-flags=9",
      "--modules=M",
      "--config-timeout=8",
      "--start=s",
      "--end=n",
      "--application-id=a",
      "--device-serial=d",
      "--metric-name=m",
      "--time-field=f",
      "--limit=7",
      "--timeout=6",
      "--pretty=false",
      "--list-applications",
      "--create-deployment",
      "--device-type=y",
      "--version=v",
      "--phase=5",
      "--timeout-hours=4",
      "--auto-advance",
      "--notes=o",
      "--download-certs",
      "--extract-certs",
      "--output-dir=out",
      "--project-type=p",
  };
  Options expected;
  expected.token = "t";
  expected.cert = "c";
  expected.key = "k";
  expected.health = true;
  expected.endpoint = "e";
  expected.sendLogConfig = true;
  expected.listModules = true;
  expected.logLevel = "L";
  expected.moduleFlags = 9;
  expected.modules = "M";
  expected.configTimeout = 8;
  expected.start = "s";
  expected.end = "n";
  expected.applicationId = "a";
  expected.deviceSerial = "d";
  expected.metricName = "m";
  expected.timeField = "f";
  expected.limit = 7;
  expected.timeout = 6;
  expected.pretty = false;
  expected.listApplications = true;
  expected.createDeployment = true;
  expected.deviceType = "y";
  expected.version = "v";
  expected.phase = 5;
  expected.timeoutHours = 4;
  expected.autoAdvance = true;
  expected.notes = "o";
  expected.downloadCerts = true;
  expected.extractCerts = true;
  expected.outputDir = "out";
  expected.projectType = "p";
  EXPECT_EQ(std::get<Options>(parseOptions(args)), expected);
}

TEST(OptionsTest, CommandLinesTheUsersTrip) {
  struct Case {
    std::vector<std::string> args;
    Options expected;
  };
  const Options d = documentedDefaults();
  // Copies the defaults, applies one row's change to the copy and returns it, so a row states just
  // what differs.
  auto with = [&](auto change) {
    Options o = d;
    change(o);
    return o;
  };
  // Numbers follow their prefix: 010 is octal and gives 8, 0x10 gives 16, and underscores between
  // digits are dropped, so 1_000 is 1000. The value 0x1_0000_0003 is 4294967299, beyond 32 bits,
  // and is kept whole. A value option takes the next argument even when it begins with a dash,
  // which is how --notes gets "--health" and --limit gets -5. In the last row the later, empty
  // --token replaces "a", which leaves the defaults.
  const Case cases[] = {
      // "false" after a switch is a non-option: pretty stays on and the rest is ignored.
      {{"--pretty", "false", "--limit", "5"}, d},
      {{"--pretty=false"}, with([](Options& o) { o.pretty = false; })},
      {{"--start", "1h", "--limit", "5", "somefile", "--health"}, with([](Options& o) {
         // The first argument that is neither an option nor a value, somefile, ends the parsing:
         // the limit before it counts, and --health after it is ignored.
         o.start = "1h";
         o.limit = 5;
       })},
      {{"--notes", "--health"}, with([](Options& o) { o.notes = "--health"; })},
      {{"--limit=010"}, with([](Options& o) { o.limit = 8; })},
      {{"--limit=0x10"}, with([](Options& o) { o.limit = 16; })},
      {{"--limit=0"}, with([](Options& o) { o.limit = 0; })},
      {{"--limit=1_000"}, with([](Options& o) { o.limit = 1000; })},
      {{"--limit", "-5"}, with([](Options& o) { o.limit = -5; })},
      {{"--module-flags=0xFFFFFFFF"}, with([](Options& o) { o.moduleFlags = 4294967295u; })},
      {{"--module-flags=0x1_0000_0003"}, with([](Options& o) { o.moduleFlags = 0x100000003u; })},
      {{"-token", "a", "--token=", "-cert", ""}, d},
  };
  for (const auto& c : cases) {
    const auto parsed = parseOptions(c.args);
    // Stops the test before std::get, which throws when the variant holds a ParseError.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.args[0];
    EXPECT_EQ(std::get<Options>(parsed), c.expected) << c.args[0];
  }
}

TEST(OptionsTest, RejectsMalformedValues) {
  // The digit 8 is not octal, so 08 fails where 010 passes. 18446744073709551616 is two to the
  // 64th, one more than an unsigned 64-bit number can hold, and is reported as out of range.
  // 99999999999999999999x is too large as well, but its stray letter makes it a parse error. Names
  // are matched with their case, so --Health is unknown.
  struct Case {
    std::string arg, message;
  } cases[] = {
      {"--limit=08", "invalid value \"08\" for flag -limit: parse error"},
      {"--limit=0x", "invalid value \"0x\" for flag -limit: parse error"},
      {"--limit=_1", "invalid value \"_1\" for flag -limit: parse error"},
      {"--limit=", "invalid value \"\" for flag -limit: parse error"},
      {"--module-flags=-1", "invalid value \"-1\" for flag -module-flags: parse error"},
      {"--module-flags=18446744073709551616",
       "invalid value \"18446744073709551616\" for flag -module-flags: value out of range"},
      {"--phase=99999999999999999999x",
       "invalid value \"99999999999999999999x\" for flag -phase: parse error"},
      {"--pretty=no", "invalid boolean value \"no\" for -pretty: parse error"},
      {"--foo=1", "flag provided but not defined: -foo"},
      {"--Health", "flag provided but not defined: -Health"},
      {"---x", "bad flag syntax: ---x"},
      {"--timeout", "flag needs an argument: -timeout"},
  };
  for (const auto& c : cases) {
    // One argument at a time, so --timeout has nothing after it to take as its value.
    const auto parsed = parseOptions(std::vector<std::string>{c.arg});
    ASSERT_TRUE(std::holds_alternative<flags::ParseError>(parsed)) << c.arg;
    EXPECT_EQ(std::get<flags::ParseError>(parsed).message, c.message);
  }
}

// An option given on the command line wins over the variable. A variable that is unset and one
// that is set to nothing both leave the token empty.
TEST(OptionsTest, TokenFallsBackToTheEnvironmentOnlyWhenEmpty) {
  struct Case {
    std::string option;
    std::optional<std::string> variable;
    std::string expected;
  } cases[] = {
      {"", std::nullopt, ""},
      {"", "", ""},
      {"", "nvk_env", "nvk_env"},
      {"nvk_opt", "nvk_env", "nvk_opt"},
      {"nvk_opt", std::nullopt, "nvk_opt"},
      {"", " ", " "},  // not trimmed: a blank is a value
  };
  for (const auto& c : cases) {
    base::MapEnvironment environment;
    // Leaves the variable unset for nullopt, which is a different case from setting it to an empty
    // string.
    if (c.variable)
      environment.set("NORVANE_API_TOKEN", *c.variable);
    Options o;
    o.token = c.option;
    applyTokenFallback(o, environment);
    EXPECT_EQ(o.token, c.expected) << c.option << "/" << c.variable.value_or("(unset)");
  }
}

}  // namespace
}  // namespace norvane::cli
