/*
 * Follows a command line from raw arguments to the exit status. planRun parses and checks it and
 * returns either a Plan or the Outcome that ends the run; runWith goes on to hand the Plan to an
 * operation supplied by the caller. The helpers plan and runRecorded wrap these two with an
 * in-memory environment and a recording console, so the tests can look at what was decided, what
 * was written and whether the operation was called.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/missing_tables.h"

namespace norvane::cli {
namespace {

using Args = std::vector<std::string>;

struct Planned {
  Expected<Plan, Outcome> result;
  std::string out, err;
};

// argv begins with the program path, as in main. Without envToken the variable stays unset, which
// differs from passing an empty string.
Planned plan(const Args& argv, std::optional<std::string> envToken = std::nullopt) {
  base::MapEnvironment environment;
  if (envToken)
    environment.set("NORVANE_API_TOKEN", *envToken);
  RecordingConsole console;
  auto result = planRun(argv, environment, console);
  return {std::move(result), console.outText(), console.errText()};
}

// Arguments are read from left to right and the first help request or error decides: -help before
// --limit=x ends with status 0, the reverse order with status 2. --help=false still asks for help.
// Rows with both --token and --cert get the parser's result too, since the credential checks come
// later.
TEST(RunTest, HelpAndMalformedCommandLinesEndBeforeAnyCheck) {
  const std::string listing = usageListing("./norvane");
  struct Case {
    Args argv;
    int status;
    std::string err;
  } cases[] = {
      {{"./norvane", "-h"}, 0, listing},
      {{"./norvane", "--help=false", "--token=t", "--cert=c"}, 0, listing},
      {{"./norvane", "-help", "--limit=x"}, 0, listing},
      {{"./norvane", "--limit=x", "-help"},
       2,
       "invalid value \"x\" for flag -limit: parse error\n" + listing},
      {{"./norvane", "--token=t", "--cert=c", "--foo"},
       2,
       "flag provided but not defined: -foo\n" + listing},
      {{"./norvane", "---x"}, 2, "bad flag syntax: ---x\n" + listing},
  };
  for (const auto& c : cases) {
    const auto p = plan(c.argv, "nvk_env");
    ASSERT_FALSE(p.result) << c.argv[1];
    EXPECT_EQ(p.result.error().status, c.status) << c.argv[1];
    // The text is already on the error stream, so the outcome carries no failure to write.
    EXPECT_FALSE(p.result.error().failure) << c.argv[1];
    EXPECT_EQ(p.err, c.err) << c.argv[1];
    EXPECT_EQ(p.out, "");
  }
  // The path is 10 characters long, so the first line with its newline takes 21, and two spaces of
  // the next line make 23.
  EXPECT_EQ(plan({"/usr/bin/x", "-h"}).err.substr(0, 23), "Usage of /usr/bin/x:\n  ");
}

// Here the message travels in the outcome. A token from the environment conflicts with --cert and
// --key just as --token does, even with --health. In the last row the missing --start is reported
// ahead of the bad --time-field.
TEST(RunTest, FailedChecksEndWithStatusOneAndWriteNothingYet) {
  struct Case {
    Args argv;
    std::optional<std::string> envToken;
    std::string message;
  } cases[] = {
      {{"n", "--cert", "a.pem", "--key", "b.pem"},
       "nvk_env",
       "ERROR: --token and --cert/--key are mutually exclusive"},
      {{"n", "--health", "--cert", "a.pem", "--key", "b.pem"},
       "nvk_env",
       "ERROR: --token and --cert/--key are mutually exclusive"},
      {{"n", "--start=1h"},
       "",
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
       "authenticated requests"},
      {{"n", "--token=", "--start=1h"},
       std::nullopt,
       "ERROR: --token, NORVANE_API_TOKEN env var, or --cert/--key are required for "
       "authenticated requests"},
      {{"n", "--endpoint", "logs", "--time-field", "bad"},
       "nvk_env",
       "ERROR: --start is required for --endpoint logs (e.g. --start 1h)"},
  };
  for (const auto& c : cases) {
    const auto p = plan(c.argv, c.envToken);
    ASSERT_FALSE(p.result) << c.message;
    ASSERT_TRUE(p.result.error().failure) << c.message;
    EXPECT_EQ(p.result.error().status, 1);
    EXPECT_EQ(p.result.error().failure->message, c.message);
    EXPECT_EQ(p.out + p.err, "");
  }
  // Without arguments at all, even without a program path, the run still ends cleanly.
  EXPECT_TRUE(plan({}).result.error().failure);
}

// A failure whose value could be written only with the Unicode table ends with that table's
// load failure instead, dated like the other load failures, and nothing else is written; a
// value in ASCII needs no table.
TEST(RunTest, AValueBeyondAsciiToShowNeedsTheUnicodeTable) {
  const platform::testing::MissingUnicodeTable missing;
  for (const Args& argv :
       {Args{"n", "--limit=\u00e9"}, Args{"n", "--pretty=\u00e9"},
        Args{"n", "--endpoint=l\u00f6gs"}, Args{"n", "--start=1h", "--time-field=\u00e9"}}) {
    const auto p = plan(argv, "nvk_env");
    ASSERT_FALSE(p.result) << argv.back();
    ASSERT_TRUE(p.result.error().failure) << argv.back();
    // A bad number would normally end with status 2 and the listing; here the load failure takes
    // over and the status is 1.
    EXPECT_EQ(p.result.error().status, 1) << argv.back();
    EXPECT_EQ(p.result.error().failure->form, FailureForm::fatal) << argv.back();
    EXPECT_EQ(p.result.error().failure->message,
              std::string("ERROR: ") + platform::testing::kMissingTable);
    EXPECT_EQ(p.out + p.err, "") << argv.back();
  }
  // The table is still missing at this point, so these two show that ASCII values do without it.
  EXPECT_EQ(plan({"n", "--limit=x"}).result.error().status, 2);
  EXPECT_EQ(plan({"n", "--endpoint=Logs"}, "nvk_env").result.error().failure->message,
            "ERROR: --endpoint must be one of: logs, events, metrics, device-types, "
            "artifact-versions; got \"Logs\"");
}

TEST(RunTest, PlansTheOperationWithItsOptions) {
  // An empty --token= counts as none, so the environment fills it. --health needs no credentials
  // and accepts --cert without --key. In the last row somefile ends the options, so --health after
  // it is not seen and the plan is a query.
  struct Case {
    Args argv;
    std::optional<std::string> envToken;
    Operation operation;
    std::string token;
  } cases[] = {
      {{"n", "--token=", "--start=1h"}, "nvk_env", Operation::queryEndpoint, "nvk_env"},
      {{"n", "--token=nvk_opt", "--start=1h"}, "nvk_env", Operation::queryEndpoint, "nvk_opt"},
      {{"n", "--health"}, std::nullopt, Operation::healthCheck, ""},
      {{"n", "--health", "--cert", "a.pem"}, std::nullopt, Operation::healthCheck, ""},
      {{"n", "--cert=a", "--key=b", "--list-applications"}, "", Operation::listApplications, ""},
      {{"n", "--start", "1h", "--limit", "5", "somefile", "--health"},
       "nvk_env",
       Operation::queryEndpoint,
       "nvk_env"},
  };
  for (const auto& c : cases) {
    const auto p = plan(c.argv, c.envToken);
    ASSERT_TRUE(p.result) << c.argv[1];
    EXPECT_EQ(p.result->operation, c.operation) << c.argv[1];
    EXPECT_EQ(p.result->options.token, c.token) << c.argv[1];
    EXPECT_EQ(p.out + p.err, "");
  }
  EXPECT_EQ(plan({"n", "--start", "1h", "--limit", "5", "somefile", "--health"}, "t")
                .result->options.limit,
            5);
}

// runWith with a caller that records the plans it is handed.
struct Ran {
  Outcome outcome;
  std::vector<Plan> calls;
  std::string err;
};

// The environment always holds a token, which is why the row with --cert and --key below ends with
// status 1. With failure set, the operation returns it; otherwise it succeeds.
Ran runRecorded(const Args& argv, std::optional<Failure> failure = std::nullopt) {
  base::MapEnvironment environment;
  environment.set("NORVANE_API_TOKEN", "nvk_env");
  RecordingConsole console;
  Ran ran;
  // The return type is spelled out because the two return statements give different types.
  ran.outcome = runWith(argv, environment, console, [&](const Plan& p) -> Expected<Ok, Failure> {
    // Recorded before the failure is returned, so a failing call is counted too.
    ran.calls.push_back(p);
    if (failure)
      return unexpected(*failure);
    return Ok{};
  });
  ran.err = console.errText();
  return ran;
}

TEST(RunTest, TheOperationIsCalledOnlyOnceEveryCheckHasPassed) {
  struct Case {
    Args argv;
    int status;
    bool called;
  } cases[] = {
      {{"n", "-h"}, 0, false},
      {{"n", "--limit=x"}, 2, false},
      {{"n", "--cert=a.pem", "--key=b.pem"}, 1, false},
      {{"n", "--endpoint", "nope"}, 1, false},
      {{"n", "--health"}, 0, true},
      {{"n", "--start", "1h"}, 0, true},
  };
  for (const auto& c : cases) {
    const Ran ran = runRecorded(c.argv);
    EXPECT_EQ(ran.outcome.status, c.status) << c.argv[1];
    EXPECT_EQ(ran.calls.size(), c.called ? 1U : 0U) << c.argv[1];
  }
  // The operation receives the options as resolved, with the token already taken from the
  // environment.
  const Ran query = runRecorded({"n", "--start", "1h", "--limit", "7"});
  ASSERT_EQ(query.calls.size(), 1U);
  EXPECT_EQ(query.calls[0].operation, Operation::queryEndpoint);
  EXPECT_EQ(query.calls[0].options.limit, 7);
  EXPECT_EQ(query.calls[0].options.token, "nvk_env");
  EXPECT_EQ(query.err, "");
}

TEST(RunTest, TheOperationsFailureEndsTheRunWithStatusOne) {
  const Ran ran = runRecorded({"n", "--health"}, Failure::fatal("ERROR: health check: down"));
  // The operation's failure comes back with its form and message unchanged, next to the status.
  EXPECT_EQ(ran.outcome.status, 1);
  ASSERT_TRUE(ran.outcome.failure);
  EXPECT_EQ(ran.outcome.failure->form, FailureForm::fatal);
  EXPECT_EQ(ran.outcome.failure->message, "ERROR: health check: down");
}

}  // namespace
}  // namespace norvane::cli
