/*
 * Runs each operation from its command line to its output against a fake runtime that hands out
 * prepared answers and records the requests and the console text. One table, built by rows(),
 * feeds the four tests: the arguments are parsed into options, the options select the operation,
 * callOperation runs it, and the outcome is compared with the row. The tests differ in what they
 * put in the way: nothing, an exchange that breaks, a range of HTTP statuses, or a key pair that
 * cannot be loaded. A new row therefore has to hold for all four.
 */
#include "operations/operation_call.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "cli/options.h"
#include "cli/selection.h"
#include "platform/zip/zip_fixture.h"
#include "support/fake_runtime.h"

namespace norvane::operations {
namespace {

namespace fs = std::filesystem;
using testing::FakeAnswer;
using testing::FakeRuntime;

// No row's arguments name a base address, so the rows also pin this one as the address used
// without such an option.
const std::string kApi = "https://api.norvane.cloud";

// How an operation reads the service's answer: as a JSON object, or as any text at all.
enum class AnswerReading { jsonObject, anyText };

// The stream an operation writes its progress lines to.
enum class Stream { out, err };

// One operation as the options reach it: the request it sends, how it names and judges that
// exchange, and what it writes.
struct Row {
  // Appears only in the messages of failed checks, to tell which row broke a shared loop.
  std::string name;
  std::vector<std::string> args;  // the command line after the program
  // The URL as sent, its query sorted by name and encoded. The telemetry row sends
  // device_serial=SN+1&end=now&limit=5&start=1h, while its progress line shows the same parameters
  // in another order and SN 1 with its blank.
  std::string method, url;
  std::optional<std::string> body{};  // none for a GET
  // Follows "ERROR: " when no answer comes at all. It can differ from the row's name: the
  // telemetry query reports itself as "query events", after its endpoint.
  std::string failureLabel;
  // A status that is not listed here ends the run as a status failure. Creating a deployment is
  // the one row that takes 201 as well as 200.
  std::vector<int> acceptedStatuses;
  // The health check alone reads any text, so an answer that is no JSON object does not fail it.
  AnswerReading reading = AnswerReading::jsonObject;
  std::string progress;  // written before the exchange; all that a failed exchange leaves
  // The health check alone writes its progress to standard output; the other rows keep that stream
  // free of it.
  Stream progressStream = Stream::err;
  std::string answer;               // the service's answer to the run that goes on
  std::vector<FakeAnswer> after{};  // answers to the requests that follow (the bundle download)
  std::string out, err;             // both streams of that run, progress included
  // Set in the download row: a 404 for the file itself is a fatal failure and not a status
  // failure, because the service's own answer was a good 200.
  std::optional<std::string> failure{};  // the fatal message that ends that run, if any
  // 30 seconds, unless the command line sets --timeout: the health check's 7 becomes
  // 7'000'000'000. The options --timeout-hours and --config-timeout travel in the request body and
  // leave this limit alone.
  std::int64_t limitNanoseconds = 30'000'000'000;
};

// Arguments that do not parse are a mistake in the table. The EXPECT reports it, and std::get then
// throws std::bad_variant_access, so no test goes on with options that were never read.
cli::Options optionsOf(const std::vector<std::string>& args) {
  auto parsed = cli::parseOptions(args);
  EXPECT_TRUE(std::holds_alternative<cli::Options>(parsed));
  return std::get<cli::Options>(std::move(parsed));
}

// Selects the operation from the same options it then runs with. The caller keeps the fake,
// because the console text and the requests are read from it after the call.
Expected<Ok, Failure> call(FakeRuntime& fake, const cli::Options& options) {
  return callOperation({cli::selectOperation(options), options}, fake.runtime);
}

// The progress lines, on their own stream, are all that was written.
void expectOnlyProgress(const FakeRuntime& fake, const Row& row, const std::string& context) {
  // The other stream is required to be empty, so a line written to the wrong stream fails as
  // surely as a missing one.
  const bool onOut = row.progressStream == Stream::out;
  EXPECT_EQ(fake.console.outText(), onOut ? row.progress : "") << row.name << ": " << context;
  EXPECT_EQ(fake.console.errText(), onOut ? "" : row.progress) << row.name << ": " << context;
}

// The process id keeps test processes that run side by side apart. Within one process the path
// stays the same, so rows() and TearDown reach the same directory without passing it along.
std::string extractionDir() {
  return (fs::temp_directory_path() / ("norvane-op-call-" + std::to_string(::getpid()))).string();
}

// Several rows pin a conversion or a default. The application id "app 1" becomes app+1 in the
// query, the modules "sensor, system" become two upper-case names, and the flags 4294967301, which
// are 2^32 + 5, go out as 5. Options left out show up as log level INFO, a timeout of 300 seconds
// and end=now. Request bodies are compared as text, so their sorted keys and missing blanks count
// too.
std::vector<Row> rows() {
  const std::string dir = extractionDir();
  // Used in both progress and err of the create row, since err repeats the progress before the
  // lines about the result.
  const std::string deploymentLine =
      "  application_id=app-1 device_type=type-a version=1.2.3 phase=2 timeout=4h "
      "auto_advance=true\n";
  // Fields left out take the defaults given in Row. Designated initializers have to follow the
  // order in which Row declares its members, so moving a member there means moving it in these
  // rows.
  return {
      {.name = "health check",
       .args = {"--token=nvk_t", "--health", "--timeout=7"},
       .method = "GET",
       .url = kApi + "/health",
       .failureLabel = "health check",
       .acceptedStatuses = {200},
       .reading = AnswerReading::anyText,
       .progress = "GET " + kApi + "/health\n",
       .progressStream = Stream::out,
       .answer = R"({"status":"ok"})",
       .out = "GET " + kApi + "/health\n{\n  \"status\": \"ok\"\n}\n",
       .err = "",
       .limitNanoseconds = 7'000'000'000},
      {.name = "list applications",
       .args = {"--token=nvk_t", "--list-applications", "--pretty=false"},
       .method = "GET",
       .url = kApi + "/applications",
       .failureLabel = "list applications",
       .acceptedStatuses = {200},
       .progress = "GET " + kApi + "/applications\n",
       .answer = R"({"applications":[{"id":1,"name":"A"}]})",
       .out = R"({"applications":[{"id":1,"name":"A"}]})"
              "\n",
       .err = "GET " + kApi + "/applications\n\n\u2192 1 application(s) found:\n  [1] A\n"},
      {.name = "download certs",
       .args = {"--token=nvk_t", "--download-certs"},
       .method = "GET",
       .url = kApi + "/certificate-bundle",
       .failureLabel = "get certificate bundle",
       .acceptedStatuses = {200},
       .progress = "GET " + kApi + "/certificate-bundle\n",
       .answer = R"({"download_url":"https://files.test/b.zip"})",
       .after = {FakeAnswer::withStatus(404, "gone")},
       .out = "",
       .err = "GET " + kApi + "/certificate-bundle\nDownloading certificate-bundle.zip ...\n",
       .failure = "ERROR: download failed: 404 gone"},
      {.name = "extract certs",
       .args = {"--token=nvk_t", "--extract-certs", "--output-dir=" + dir, "--project-type=python"},
       .method = "GET",
       .url = kApi + "/certificate-bundle",
       .failureLabel = "get certificate bundle",
       .acceptedStatuses = {200},
       .progress = "GET " + kApi + "/certificate-bundle\n",
       .answer = R"({"download_url":"https://files.test/b.zip"})",
       // The project type selects no entry of this bundle, so nothing is written.
       .after = {FakeAnswer::ok(
           testing::buildZip({{.name = "norvane_certs_keys.h", .data = "h"}}))},
       .out = "",
       .err = "GET " + kApi + "/certificate-bundle\nDownloading certificate bundle ...\n" +
              "Extracting to " + dir + " ...\n\n\n\u2713 Extracted 0 file(s) to " + dir + "\n\n"},
      {.name = "create deployment",
       .args = {"--token=nvk_t", "--create-deployment", "--application-id=app-1",
                "--device-type=type-a", "--version=1.2.3", "--phase=2", "--timeout-hours=4",
                "--auto-advance", "--notes=n", "--pretty=false"},
       .method = "POST",
       .url = kApi + "/deployments/create",
       .body = R"({"application_id":"app-1","auto_advance":true,"device_type":"type-a",)"
               R"("notes":"n","phase":2,"timeout_hours":4,"version":"1.2.3"})",
       .failureLabel = "create deployment",
       .acceptedStatuses = {200, 201},
       .progress = "POST " + kApi + "/deployments/create\n" + deploymentLine,
       .answer = R"({"deployment_id":"d","timeout_at":"t"})",
       .out = R"({"deployment_id":"d","timeout_at":"t"})"
              "\n",
       .err = "POST " + kApi + "/deployments/create\n" + deploymentLine +
              "\n\u2713 Deployment created successfully!\n"
              "  deployment_id: d\n"
              "  device_type:   type-a\n"
              "  version:       1.2.3\n"
              "  phase:         2\n"
              "  timeout_at:    t\n"
              "  auto_advance:  true\n"},
      {.name = "list modules",
       .args = {"--token=nvk_t", "--list-modules", "--application-id=app 1", "--device-serial=SN1"},
       .method = "GET",
       .url = kApi + "/device-modules?application_id=app+1&device_serial=SN1",
       .failureLabel = "list modules",
       .acceptedStatuses = {200},
       .progress = "GET " + kApi + "/device-modules?application_id=app+1&device_serial=SN1\n",
       .answer = R"({"modules":[]})",
       .out = "{\n  \"modules\": []\n}\n",
       .err = "GET " + kApi +
              "/device-modules?application_id=app+1&device_serial=SN1\n"
              "\n\u2192 No log modules found for this device.\n"},
      {.name = "send log config with modules",
       .args = {"--token=nvk_t", "--send-log-config", "--application-id=app-1",
                "--device-serial=SN1", "--log-level=DEBUG", "--modules=sensor, system",
                "--config-timeout=60", "--pretty=false"},
       .method = "POST",
       .url = kApi + "/log-config",
       .body = R"({"application_id":"app-1","device_serial":"SN1","log_level":"DEBUG",)"
               R"("log_modules":["SENSOR","SYSTEM"],"timeout_seconds":60})",
       .failureLabel = "send log config",
       .acceptedStatuses = {200},
       .progress = "POST " + kApi +
                   "/log-config\n  application_id=app-1 device_serial=SN1 log_level=DEBUG "
                   "modules=SENSOR,SYSTEM timeout=60s\n",
       .answer = R"({"status":"queued"})",
       .out = R"({"status":"queued"})"
              "\n",
       .err = "POST " + kApi +
              "/log-config\n  application_id=app-1 device_serial=SN1 log_level=DEBUG "
              "modules=SENSOR,SYSTEM timeout=60s\n"},
      {.name = "send log config with mask",
       .args = {"--token=nvk_t", "--send-log-config", "--application-id=app-1",
                "--device-serial=SN1", "--module-flags=4294967301"},
       .method = "POST",
       .url = kApi + "/log-config",
       .body = R"({"application_id":"app-1","device_serial":"SN1","log_level":"INFO",)"
               R"("module_flags":5,"timeout_seconds":300})",
       .failureLabel = "send log config",
       .acceptedStatuses = {200},
       .progress = "POST " + kApi +
                   "/log-config\n  application_id=app-1 device_serial=SN1 log_level=INFO "
                   "module_flags=5 timeout=300s\n",
       .answer = R"({"status":"queued"})",
       .out = "{\n  \"status\": \"queued\"\n}\n",
       .err = "POST " + kApi +
              "/log-config\n  application_id=app-1 device_serial=SN1 log_level=INFO "
              "module_flags=5 timeout=300s\n"},
      {.name = "telemetry query",
       .args = {"--token=nvk_t", "--endpoint=events", "--start=1h", "--device-serial=SN 1",
                "--limit=5"},
       .method = "GET",
       .url = kApi + "/events?device_serial=SN+1&end=now&limit=5&start=1h",
       .failureLabel = "query events",
       .acceptedStatuses = {200},
       .progress =
           "GET " + kApi + "/events\n  params: limit=5 start=1h end=now device_serial=SN 1\n",
       .answer = R"({"count":2,"customer_id":"c1"})",
       .out = "{\n  \"count\": 2,\n  \"customer_id\": \"c1\"\n}\n",
       .err = "GET " + kApi +
              "/events\n  params: limit=5 start=1h end=now device_serial=SN 1\n"
              "\n\u2192 2 events returned for customer_id: c1\n"},
  };
}

// Clears the extraction directory after each test, so what one test may have unpacked cannot reach
// the next. The runs inside one test share the directory.
class OperationCallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The overload with an error code does not throw, and a directory that was never created is no
    // error for remove_all.
    std::error_code ignored;
    fs::remove_all(extractionDir(), ignored);
  }
};

TEST_F(OperationCallTest, EachOperationSendsItsRequestAndWritesItsLines) {
  for (const Row& row : rows()) {
    // Answers are queued in the order of the requests: the service's own first, then those for the
    // bundle download.
    std::vector<FakeAnswer> answers{FakeAnswer::ok(row.answer)};
    answers.insert(answers.end(), row.after.begin(), row.after.end());
    FakeRuntime fake(answers);
    auto done = call(fake, optionsOf(row.args));
    if (row.failure) {
      // ASSERT rather than EXPECT, because the lines below read the error of a failed run. It
      // leaves the whole test, so the rows after this one are not tried.
      ASSERT_FALSE(done) << row.name;
      EXPECT_EQ(done.error().form, FailureForm::fatal) << row.name;
      EXPECT_EQ(done.error().message, *row.failure) << row.name;
    } else {
      // The streamed text is evaluated only when the check fails, so a successful run is not asked
      // for its error.
      EXPECT_TRUE(done) << row.name << ": " << done.error().message;
    }
    EXPECT_EQ(fake.console.outText(), row.out) << row.name;
    EXPECT_EQ(fake.console.errText(), row.err) << row.name;

    // Only the first request is compared; the bundle download that may follow it is not looked at.
    const auto& seen = fake.transports.requests().at(0);
    EXPECT_EQ(seen.method, row.method) << row.name;
    EXPECT_EQ(seen.url, row.url) << row.name;
    EXPECT_EQ(seen.body, row.body) << row.name;
    // The order of the headers counts: Content-Type comes first, and only with a body, then
    // Authorization with the token that the rows' arguments carry.
    http::Headers headers;
    if (row.body)
      headers.push_back({"Content-Type", "application/json"});
    headers.push_back({"Authorization", "Bearer nvk_t"});
    EXPECT_EQ(seen.headers, headers) << row.name;
    EXPECT_EQ(seen.limitNanoseconds, row.limitNanoseconds) << row.name;
  }
}

// Whatever ends the exchange, the run keeps the lines written before it and nothing more.
TEST_F(OperationCallTest, AFailedExchangeLeavesOnlyTheProgressLines) {
  for (const Row& row : rows()) {
    // The failure message spells the method with only its first letter in upper case, so GET
    // appears as Get. The rows use no methods besides GET and POST.
    const std::string method = row.method == "GET" ? "Get" : "Post";
    // An exchange can end at three stages: no answer arrives, the body breaks off while it is
    // read, or the body is complete but is no JSON object. The text [1] is valid JSON, yet an
    // array. Only the first message names the operation and the URL.
    struct Case {
      FakeAnswer answer;
      std::string message;  // a message ending in ": " is followed by the decoder's own words
    } cases[] = {
        {FakeAnswer::noAnswer("Connection refused"),
         "ERROR: " + row.failureLabel + ": " + method + " \"" + row.url + "\": Connection refused"},
        {FakeAnswer::brokenBody("{", "Connection reset"), "ERROR: read response: Connection reset"},
        {FakeAnswer::ok("[1]"), "ERROR: parse response: "},
    };
    for (const auto& c : cases) {
      // For a row that reads any text, [1] is a good answer, so there is no failure to check.
      if (row.reading == AnswerReading::anyText && c.message.ends_with(": "))
        continue;
      // One answer is enough even for the certificate rows, since the run ends before it asks for
      // the bundle.
      FakeRuntime fake({c.answer});
      auto done = call(fake, optionsOf(row.args));
      ASSERT_FALSE(done) << row.name << ": " << c.message;
      EXPECT_EQ(done.error().form, FailureForm::fatal) << row.name;
      if (c.message.ends_with(": "))
        EXPECT_TRUE(done.error().message.starts_with(c.message)) << done.error().message;
      else
        EXPECT_EQ(done.error().message, c.message) << row.name;
      expectOnlyProgress(fake, row, c.message);
    }
  }
}

TEST_F(OperationCallTest, OnlyTheAcceptedStatusesGoOn) {
  for (const Row& row : rows()) {
    // 201 carries the row's good answer, so a row that lists only 200 refuses it for its status
    // and not for its content. The other bodies are empty, end in a line feed or hold markup, and
    // have to come back unchanged in the failure.
    const struct {
      int status;
      std::string body;
    } cases[] = {
        {200, row.answer},
        {201, row.answer},
        {202, "accepted"},
        {204, ""},
        {302, "moved"},
        {401, "invalid token\n"},
        {404, "not found"},
        {500, "<html>oops</html>"},
        {503, "down for maintenance"},
    };
    for (const auto& [status, body] : cases) {
      std::vector<FakeAnswer> answers{FakeAnswer::withStatus(status, body)};
      answers.insert(answers.end(), row.after.begin(), row.after.end());
      FakeRuntime fake(answers);
      auto done = call(fake, optionsOf(row.args));
      const bool accepted = std::find(row.acceptedStatuses.begin(), row.acceptedStatuses.end(),
                                      status) != row.acceptedStatuses.end();
      if (accepted) {
        // An accepted status does not promise success: the download row goes on after its 200 and
        // then fails fatally at the file. The check therefore rules out only a status failure.
        EXPECT_TRUE(done || done.error().form != FailureForm::status) << row.name << " " << status;
        continue;
      }
      ASSERT_FALSE(done) << row.name << " " << status;
      EXPECT_EQ(done.error().form, FailureForm::status) << row.name << " " << status;
      EXPECT_EQ(done.error().httpStatus, status) << row.name;
      EXPECT_EQ(done.error().body.view(), body) << row.name;
      expectOnlyProgress(fake, row, std::to_string(status));
    }
  }
}

// Pins the order of the steps: the key pair is loaded before the progress line is written and
// before a request is sent.
TEST_F(OperationCallTest, AKeyPairThatDoesNotLoadFailsBeforeAnyOutput) {
  for (const Row& row : rows()) {
    cli::Options options = optionsOf(row.args);
    // The options are changed after parsing, so the parser does not see this combination. With the
    // token gone, the key pair is what is left to authenticate with.
    options.token.clear();
    options.cert = "/nonexistent/c.pem";
    options.key = "/nonexistent/k.pem";
    // No answers are queued, as no request is expected.
    FakeRuntime fake;
    auto done = call(fake, options);
    ASSERT_FALSE(done) << row.name;
    // Neither file exists, and the message names the certificate, so that is the one opened first.
    EXPECT_EQ(done.error().message,
              "ERROR: load cert/key pair: open /nonexistent/c.pem: No such file or directory")
        << row.name;
    // If the key pair were loaded any later, the progress line would already stand on one of the
    // streams.
    EXPECT_EQ(fake.console.bothText(), "") << row.name;
    EXPECT_TRUE(fake.transports.requests().empty()) << row.name;
  }
}

}  // namespace
}  // namespace norvane::operations
