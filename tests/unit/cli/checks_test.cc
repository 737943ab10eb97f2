/*
 * Pins down which check fails first for a command line, and the exact text the user then gets. A
 * row of arguments goes through parseOptions, selectOperation and checkRun in that order, so a
 * change in any of the three can move a row's result. The environment plays no part here, because
 * firstFailure never applies the token fallback. Credential rules are tested first, then the
 * fields an operation needs, then the rules for telemetry queries. The last two tests add a token
 * to their rows, since the credential check would otherwise answer before the check under test.
 */
#include "cli/checks.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvane::cli {
namespace {

// The first failing check for a command line, as "<message>" with " +usage" when the usage
// listing follows it, or "pass".
std::string firstFailure(const std::vector<std::string>& args) {
  // std::get throws std::bad_variant_access when the arguments do not parse, so a row must be a
  // well-formed command line; malformed ones belong in the option tests.
  const Options options = std::get<Options>(parseOptions(args));
  // The checks depend on the chosen operation: with both --list-modules and --send-log-config
  // given, the message names --list-modules because selection prefers it.
  const auto failure = checkRun(selectOperation(options), options);
  if (!failure)
    return "pass";
  // An EXPECT rather than an ASSERT, so the message is still returned and compared when the form
  // is wrong.
  EXPECT_EQ(failure->form, FailureForm::plainError);
  return failure->message + (failure->usage == UsageListing::follows ? " +usage" : "");
}

using Args = std::vector<std::string>;

// The rows fix the order of two rules. A token together with either half of a key pair is refused
// first, even for --health or with a bad endpoint. Missing credentials come next, still ahead of
// the endpoint check, and half a key pair counts as missing. --health skips the second rule but
// not the first.
TEST(ChecksTest, GlobalChecks) {
  struct Case {
    Args args;
    std::string expected;
  } cases[] = {
      {{"--token=t", "--cert=a.pem"}, "ERROR: --token and --cert/--key are mutually exclusive"},
      {{"--token=t", "--key=b.pem", "--health"},
       "ERROR: --token and --cert/--key are mutually exclusive"},
      {{"--token=t", "--cert=a.pem", "--key=b.pem", "--endpoint=bad"},
       "ERROR: --token and --cert/--key are mutually exclusive"},
      {{},
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
       "authenticated requests +usage"},
      {{"--cert=a.pem"},
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required "
       "for authenticated requests +usage"},
      {{"--key=b.pem", "--list-applications"},
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
       "authenticated requests +usage"},
      {{"--endpoint=bad"},
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are "
       "required for authenticated requests +usage"},
      // The health check needs no credentials, or only half of a key pair.
      {{"--health"}, "pass"},
      {{"--health", "--cert=a.pem"}, "pass"},
      {{"--health", "--extract-certs"}, "pass"},
      {{"--cert=a.pem", "--key=b.pem", "--list-applications"}, "pass"},
      {{"--token=t", "--download-certs"}, "pass"},
      {{"--token=t", "--extract-certs", "--project-type=nonsense"}, "pass"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstFailure(c.args), c.expected) << c.args[0];
}

// Fields are asked for one at a time in a fixed order, so adding the field named by one message
// uncovers the next. A field is missing when it is empty; a single blank passes. Phase 99 and log
// level LOUD pass too, as these checks do not look at such values.
TEST(ChecksTest, OperationChecksInOrder) {
  struct Case {
    Args args;
    std::string expected;
  } cases[] = {
      {{"--create-deployment"}, "ERROR: --application-id is required for --create-deployment"},
      {{"--create-deployment", "--application-id=a"},
       "ERROR: --device-type is required for --create-deployment"},
      {{"--create-deployment", "--application-id=a", "--device-type=t"},
       "ERROR: --version is required for --create-deployment"},
      {{"--create-deployment", "--application-id= ", "--device-type= ", "--version= "}, "pass"},
      {{"--create-deployment", "--application-id=a", "--device-type=t", "--version=1",
        "--phase=99"},
       "pass"},
      {{"--list-modules"}, "ERROR: --application-id is required for --list-modules"},
      {{"--list-modules", "--application-id=a"},
       "ERROR: --device-serial is required for --list-modules"},
      {{"--list-modules", "--application-id=a", "--device-serial=d"}, "pass"},
      {{"--list-modules", "--send-log-config", "--application-id=a"},
       "ERROR: --device-serial is required for --list-modules"},
      {{"--send-log-config", "--device-serial=d"},
       "ERROR: --application-id is required for --send-log-config"},
      {{"--send-log-config", "--modules=X", "--application-id=a"},
       "ERROR: --device-serial is required for --send-log-config"},
      {{"--send-log-config", "--application-id=a", "--device-serial=d", "--log-level=LOUD"},
       "pass"},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    // Appending works because the rows use switches or the --name=value form; a trailing option
    // still waiting for its value would swallow the token.
    args.push_back("--token=t");
    EXPECT_EQ(firstFailure(args), c.expected) << c.args[0];
  }
}

// The endpoint name is compared exactly, so "Logs" and "logs " both fail, before --start is looked
// at. An empty row queries logs by default and needs --start first, then a known time field. The
// events and metrics rows pass without --start, and device-types ignores a bad time field once it
// has an application id.
TEST(ChecksTest, TelemetryQueryChecksInOrder) {
  struct Case {
    Args args;
    std::string expected;
  } cases[] = {
      {{"--endpoint", "Logs"},
       "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
       "artifact-versions; got \"Logs\""},
      {{"--endpoint", "logs ", "--start=1h"},
       "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
       "artifact-versions; got \"logs \""},
      {{"--endpoint="},
       "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
       "artifact-versions; got \"\""},
      {{"--endpoint=device-types"},
       "ERROR: --application-id is required for --endpoint device-types"},
      {{"--endpoint=artifact-versions"},
       "ERROR: --application-id is required for --endpoint artifact-versions"},
      {{"--endpoint=device-types", "--application-id=a", "--time-field=x"}, "pass"},
      {{}, "ERROR: --start is required for --endpoint logs (e.g. --start 1h) +usage"},
      {{"--time-field=x"},
       "ERROR: --start is required for --endpoint logs (e.g. --start 1h) +usage"},
      {{"--start=1h", "--time-field=x"},
       "ERROR: --time-field must be \"_time\" or \"inserted_at\", got \"x\""},
      {{"--start=1h", "--time-field=_TIME"},
       "ERROR: --time-field must be \"_time\" or \"inserted_at\", got \"_TIME\""},
      {{"--start=1h", "--time-field=inserted_at"}, "pass"},
      {{"--start= "}, "pass"},
      {{"--endpoint", "events", "--time-field", "x"}, "pass"},
      {{"--endpoint=metrics", "--limit=-5"}, "pass"},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    // Placed in front so that back() below still names the row's own last argument, and so that
    // the empty row has an element for back() to return.
    args.insert(args.begin(), "--token=t");
    EXPECT_EQ(firstFailure(args), c.expected) << args.back();
  }
}

}  // namespace
}  // namespace norvane::cli
