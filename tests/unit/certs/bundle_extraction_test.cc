/*
 * Builds small zip archives in memory, unpacks them with unpackBundle below a temporary root and
 * compares three results: the names returned, the progress text on standard error and the files on
 * disk. The fixture's files() reads the whole tree under the root, so a file written beside the
 * output directory is noticed as well as one missing from it. The failure cases also check what a
 * run leaves behind when it stops part way.
 */
#include "certs/bundle_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "norvane.h"
#include "platform/zip/zip_fixture.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using testing::buildZip;
using testing::FixtureEntry;

// Gives each test an empty root directory, named by the process id and cleared before and after
// the test.
class UnpackBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("norvane-unpack-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Every regular file under the root with its contents, by path relative to the root.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(root_)) {
      // Directories are left out, so an empty one does not appear in the map.
      if (!item.is_regular_file())
        continue;
      std::ostringstream text;
      text << std::ifstream(item.path()).rdbuf();
      found[fs::relative(item.path(), root_).string()] = text.str();
    }
    return found;
  }

  std::string root_;
};

TEST_F(UnpackBundleTest, WritesSelectedEntriesAndSkipsThoseLeavingTheDirectory) {
  // Three names climb out of the output directory, and the empty name and "." stand for the
  // directory itself; all five are skipped. "a/../b.txt" passes because it resolves to b.txt
  // inside. "../outx/f.txt" resolves to a sibling whose path begins with the same characters as
  // the output directory, which a plain comparison of string prefixes would let through.
  const std::string zip = buildZip({
      {.name = "certificate.pem.crt", .data = "CERT", .method = 8},
      {.name = "../evil.txt", .data = "x"},
      {.name = "a/../../evil.txt", .data = "x"},
      {.name = "../outx/f.txt", .data = "x"},
      {.name = "", .data = "x"},
      {.name = ".", .data = "x"},
      {.name = "a/../b.txt", .data = "B"},
      {.name = "sub/"},
      {.name = "norvane_certs_keys.h", .data = "first"},
      {.name = "./norvane_certs_keys.h", .data = "second"},
  });
  // One level below the root, so that "../evil.txt" would land in the root, where files() finds
  // it.
  const std::string out = root_ + "/out";
  RecordingConsole console;
  auto names = unpackBundle(console, zip, out, "all");
  ASSERT_TRUE(names) << names.error().message;
  // The names come back as stored, not resolved, and in archive order.
  EXPECT_EQ(*names, (std::vector<std::string>{"certificate.pem.crt", "a/../b.txt", "sub/",
                                              "norvane_certs_keys.h", "./norvane_certs_keys.h"}));
  EXPECT_EQ(console.errText(), "Extracting to " + out +
                                   " ...\n\n"
                                   "  ✓ certificate.pem.crt\n"
                                   "  SKIP ../evil.txt (path traversal)\n"
                                   "  SKIP a/../../evil.txt (path traversal)\n"
                                   "  SKIP ../outx/f.txt (path traversal)\n"
                                   "  SKIP  (path traversal)\n"
                                   "  SKIP . (path traversal)\n"
                                   "  ✓ a/../b.txt\n"
                                   "  ✓ sub/\n"
                                   "  ✓ norvane_certs_keys.h\n"
                                   "  ✓ ./norvane_certs_keys.h\n"
                                   "\n✓ Extracted 5 file(s) to " +
                                   out + "\n");
  EXPECT_EQ(console.outText(), "");
  // Five names make four files: both spellings of norvane_certs_keys.h reach the same path and the
  // later entry wins. The entry "sub/" becomes an empty regular file named sub.
  EXPECT_EQ(files(), (std::map<std::string, std::string>{{"out/certificate.pem.crt", "CERT"},
                                                         {"out/b.txt", "B"},
                                                         {"out/sub", ""},
                                                         {"out/norvane_certs_keys.h", "second"}}));
}

TEST_F(UnpackBundleTest, FiltersOnFullStoredNames) {
  const std::string zip = buildZip({
      {.name = "bundle/readme.txt", .data = "r"},
      {.name = "certificate.pem.crt", .data = "c"},
      {.name = "norvane_certs_keys.h", .data = "h"},
  });
  // The project type also names the output directory, so that no case sees the files of another.
  // "Python" differs from "python" only in case, which shows that the match is case-sensitive.
  struct Case {
    std::string projectType;
    std::vector<std::string> names;
  } cases[] = {
      {"python", {"certificate.pem.crt"}},
      {"embedded", {"norvane_certs_keys.h"}},
      {"Python", {}},  // no filter: the first entry's folder is missing and ends the run
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    auto names = unpackBundle(console, zip, root_ + "/" + c.projectType, c.projectType);
    if (c.projectType == "Python") {
      ASSERT_FALSE(names);
      continue;
    }
    ASSERT_TRUE(names) << names.error().message;
    EXPECT_EQ(*names, c.names) << c.projectType;
  }
}

TEST_F(UnpackBundleTest, CreatesNestedOutputDirectoryAndKeyMaterialPrivately) {
  // A fixed mask makes the modes below independent of the caller's: a directory asked for with
  // 0777 becomes 0777 & ~022 = 0755.
  const mode_t previous = ::umask(022);
  RecordingConsole console;
  auto names = unpackBundle(console, buildZip({{.name = "private.pem.key", .data = "KEY"}}),
                            root_ + "/a/b/c", "");
  ::umask(previous);
  ASSERT_TRUE(names) << names.error().message;
  struct stat info {};
  ASSERT_EQ(::stat((root_ + "/a/b/c/private.pem.key").c_str(), &info), 0);
  // The mask 07777 drops the file type bits. An ordinary 0666 would have become 0644 here, so 0600
  // shows that the key is kept from group and others on purpose.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat((root_ + "/a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST_F(UnpackBundleTest, EmptyArchiveReportsNoFiles) {
  RecordingConsole console;
  auto names = unpackBundle(console, buildZip({}), root_, "");
  ASSERT_TRUE(names) << names.error().message;
  EXPECT_TRUE(names->empty());
  // The blank line after the heading and the one before the summary are written even with no entry
  // between them.
  EXPECT_EQ(console.errText(),
            "Extracting to " + root_ + " ...\n\n\n✓ Extracted 0 file(s) to " + root_ + "\n");
}

TEST_F(UnpackBundleTest, FailuresEndTheRunAndKeepWhatWasWritten) {
  // Obstacles for two cases: a regular file where "file" wants its output directory, and a
  // directory where "taken" wants to write the entry "sub/".
  std::ofstream(root_ + "/file") << "in the way";
  fs::create_directories(root_ + "/taken/sub");
  const FixtureEntry first{.name = "first.txt", .data = "1"};
  // In the failure text {d} stands for the output directory, known only at run time. The files are
  // those expected afterwards, by path relative to the root; first.txt is added by the loop when
  // the case has started.
  struct Case {
    std::string dir, zip, failure;
    bool started;  // the first entry was written before the failure
    std::map<std::string, std::string> files{};
  } cases[] = {
      {"file", buildZip({}), "ERROR: create directory {d}: mkdir {d}: Not a directory", false},
      {"nozip", "not a zip", "ERROR: open zip: Not a zip archive", false},
      {"missing", buildZip({first, {.name = "sub/a.txt", .data = "2"}}),
       "ERROR: create {d}/sub/a.txt: open {d}/sub/a.txt: No such file or directory", true},
      {"taken", buildZip({first, {.name = "sub/"}}),
       "ERROR: create {d}/sub: open {d}/sub: Is a directory", true},
      {"sized", buildZip({first, {.name = "d/", .data = "x"}}),
       "ERROR: extract d/: directory entry declares a size", true},
      {"crc",
       buildZip({first, {.name = "c.txt", .data = "abc", .recordedCrc = 7}}),
       "ERROR: extract c.txt: CRC error",
       true,
       {{"crc/c.txt", "good"}}},
      {"method", buildZip({first, {.name = "m", .data = "abc", .method = 12}}),
       "ERROR: open zip entry m: unsupported compression algorithm", true},
  };
  // Taken by reference and not const, because the loop adds to the expected files of the case.
  for (auto& c : cases) {
    const std::string dir = root_ + "/" + c.dir;
    std::string failure = c.failure;
    // Replaces one {d} at a time, searching from the start again; the case "missing" has two. The
    // loop ends because the directory path holds no {d} itself.
    for (std::size_t at; (at = failure.find("{d}")) != std::string::npos;)
      failure.replace(at, 3, dir);
    if (c.started)
      c.files[c.dir + "/first.txt"] = "1";
    // A file an entry fails to replace keeps its content.
    for (const auto& [path, text] : c.files)
      if (!path.ends_with("/first.txt")) {
        // Only "crc" comes here: its c.txt must hold "good" before the run, so the output
        // directory is made early and the run has to accept one that exists.
        fs::create_directories(root_ + "/" + c.dir);
        std::ofstream(root_ + "/" + path) << text;
      }

    RecordingConsole console;
    auto names = unpackBundle(console, c.zip, dir, "");
    ASSERT_FALSE(names) << c.dir;
    EXPECT_EQ(names.error().form, FailureForm::fatal) << c.dir;
    EXPECT_EQ(names.error().message, failure) << c.dir;
    // Without a first entry written, not even the heading appears: a directory that cannot be made
    // and an archive that cannot be opened both fail before it.
    EXPECT_EQ(console.errText(),
              c.started ? "Extracting to " + dir + " ...\n\n  ✓ first.txt\n" : "")
        << c.dir;
    // Files of earlier cases are still under the root, so only those of this case's directory
    // count. The slash in the prefix also leaves out the regular file named "file".
    std::map<std::string, std::string> written;
    for (const auto& [path, text] : files())
      if (path.starts_with(c.dir + "/"))
        written[path] = text;
    EXPECT_EQ(written, c.files) << c.dir;
  }
  EXPECT_TRUE(fs::is_directory(root_ + "/nozip"));  // made before the archive was opened
}

}  // namespace
}  // namespace norvane
