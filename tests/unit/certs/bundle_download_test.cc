/*
 * Runs doDownloadCerts against scripted answers, the first for the lookup of the bundle and the
 * second for the download itself. The tests judge a run by the requests the fake transports
 * recorded, the text on the recording console and the file left behind. The file is saved under a
 * relative name, so the fixture moves the whole process into a directory of its own and back again
 * afterwards.
 */
#include "certs/bundle_download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "norvane.h"
#include "platform/base/environment.h"
#include "support/fake_transport.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeAnswer;
using testing::FakeTransports;

// Runs each test in a fresh working directory, where the download saves its file.
class BundleDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("norvane-download-" + std::to_string(::getpid()));
    // The name holds only the process id, so tests run in one process share this path, and what an
    // earlier or broken-off run left must go first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before it is removed, so that the process is not left with a working
    // directory that no longer exists.
    fs::current_path(saved_);
    // With an error code the removal does not throw, so a failed clean-up cannot fail a test that
    // passed.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Gives an empty string for a file that cannot be opened, just as for an empty one; a test that
  // must tell them apart asks fs::exists as well.
  static std::string contents(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  fs::path saved_, dir_;
  RecordingConsole console_;
  base::MapEnvironment environment_;
};

TEST_F(BundleDownloadTest, DownloadUsesAPlainClientWithoutLimitOrCredentials) {
  environment_.set("NORVANE_API_BASE_URL", "https://api.test");
  FakeTransports transports(
      {FakeAnswer::ok(R"({"download_url":"https://files.test/b.zip","filename":"b.zip"})"),
       FakeAnswer::ok("archive bytes")});
  Runtime runtime{console_, environment_, transports};
  auto done = doDownloadCerts(runtime, {.credentials = {"nvk_token", "", ""}, .timeoutSeconds = 1});
  ASSERT_TRUE(done) << done.error().message;

  ASSERT_EQ(transports.requests().size(), 2u);
  const auto& lookup = transports.requests()[0];
  const auto& download = transports.requests()[1];
  EXPECT_EQ(lookup.url, "https://api.test/certificate-bundle");
  // The one second of the settings, 1 x 1e9 nanoseconds, bounds the lookup; the download below has
  // 0, no limit.
  EXPECT_EQ(lookup.limitNanoseconds, 1000000000);
  ASSERT_NE(http::findHeader(lookup.headers, "Authorization"), nullptr);
  EXPECT_EQ(download.url, "https://files.test/b.zip");
  EXPECT_EQ(download.limitNanoseconds, 0);
  EXPECT_TRUE(download.headers.empty());
  // The transport recorded with a request is the index of its configuration, which ties the
  // download to the set-up it really used.
  const http::TransportConfig& plain = transports.configs()[download.transport];
  EXPECT_EQ(plain.clientCertificate, nullptr);
  EXPECT_NE(download.transport, lookup.transport);

  EXPECT_EQ(console_.errText(),
            "GET https://api.test/certificate-bundle\nDownloading b.zip ...\n\n"
            "✓ Downloaded b.zip (13 bytes)\n");
  EXPECT_EQ(contents("b.zip"), "archive bytes");
}

// Bodies around the size of the write buffer, in pieces smaller and larger than it, reach the
// file whole and in order, and the count says so.
TEST_F(BundleDownloadTest, LargeBodiesArriveWholeInTheFile) {
  for (const std::size_t size : {std::size_t{400000}, std::size_t{600000}, std::size_t{1} << 20}) {
    std::string body(size, '\0');
    // The letters run a, h, o, v, c and repeat after 26 bytes, so a piece lost or moved shows
    // unless the shift is a multiple of 26.
    for (std::size_t i = 0; i < size; ++i)
      body[i] = static_cast<char>('a' + i * 7 % 26);
    environment_.set("NORVANE_API_BASE_URL", "https://api.test");
    FakeTransports transports(
        {FakeAnswer::ok(R"({"download_url":"https://files.test/b.zip","filename":"b.zip"})"),
         FakeAnswer::ok(body)});
    Runtime runtime{console_, environment_, transports};
    auto done =
        doDownloadCerts(runtime, {.credentials = {"nvk_token", "", ""}, .timeoutSeconds = 1});
    ASSERT_TRUE(done) << done.error().message;
    // Compared as a bool so that a mismatch prints the size and not up to a mebibyte of body.
    EXPECT_TRUE(contents("b.zip") == body) << size;
    // The console is shared by all three rounds, so the count of this round is searched for rather
    // than the whole text compared.
    EXPECT_NE(console_.errText().find("(" + std::to_string(size) + " bytes)"), std::string::npos);
  }
}

TEST_F(BundleDownloadTest, FailuresOfTheDownloadRequest) {
  // Without a filename in the answer, the bundle is saved as certificate-bundle.zip.
  const std::string lookup = R"({"download_url":"https://files.test/b.zip"})";
  // The saved text is both put in place before the run and expected after it; without one, no file
  // may exist. In the case "refused and cut" the status decides the failure, not the broken
  // connection.
  struct Case {
    std::string label;
    FakeAnswer download;
    std::string failure;
    std::optional<std::string> saved;
  } cases[] = {
      {"no answer", FakeAnswer::noAnswer("Connection refused"),
       "ERROR: download certificate bundle: Get \"https://files.test/b.zip\": Connection refused",
       std::nullopt},
      {"refused", FakeAnswer::withStatus(404, "not found"), "ERROR: download failed: 404 not found",
       std::nullopt},
      {"refused and cut",
       {503, {}, "busy, try", std::nullopt, "Connection reset"},
       "ERROR: download failed: 503 busy, try",
       std::nullopt},
      {"cut", FakeAnswer::brokenBody("part", "Connection reset"),
       "ERROR: write file: Connection reset", std::nullopt},
      {"cut over a good file", FakeAnswer::brokenBody("part", "Connection reset"),
       "ERROR: write file: Connection reset", "good bundle"},
  };
  for (const auto& c : cases) {
    // The temporary stream closes at the end of the statement, so the old bundle is on disk before
    // the run starts.
    if (c.saved)
      std::ofstream("certificate-bundle.zip") << *c.saved;
    FakeTransports transports({FakeAnswer::ok(lookup), c.download});
    Runtime runtime{console_, environment_, transports};
    auto done =
        doDownloadCerts(runtime, {.credentials = {"nvk_token", "", ""}, .timeoutSeconds = 0});
    ASSERT_FALSE(done) << c.label;
    EXPECT_EQ(done.error().form, FailureForm::fatal) << c.label;
    EXPECT_EQ(done.error().message, c.failure) << c.label;
    const bool exists = fs::exists("certificate-bundle.zip");
    EXPECT_EQ(exists ? std::optional(contents("certificate-bundle.zip")) : std::nullopt, c.saved)
        << c.label;
    fs::remove("certificate-bundle.zip");
    // A directory iterator equal to the end iterator means an empty directory: with the bundle
    // removed, no partial or temporary file may remain.
    EXPECT_EQ(fs::directory_iterator("."), fs::directory_iterator()) << c.label;
  }
}

}  // namespace
}  // namespace norvane
