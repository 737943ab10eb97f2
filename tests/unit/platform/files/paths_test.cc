#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

TEST(PathsTest, CleanIsLexical) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"/", "/"},
      {"//", "/"},
      {"///a//b///", "/a/b"},
      {"a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../a/..", "../.."},
      {"../a/../../b", "../../b"},
      {"/..", "/"},
      {"/../a/../..", "/"},
      {"/a/../../b", "/b"},
      {"a/../../evil.txt", "../evil.txt"},
      {"out/../outx/f.txt", "outx/f.txt"},
      {"..a/b..", "..a/b.."},
      {".../x", ".../x"},
      {"a\\..\\b", "a\\..\\b"},  // a backslash is an ordinary byte here
  };
  for (const auto& c : cases)
    EXPECT_EQ(clean(c.in), c.out) << c.in;
}

TEST(PathsTest, JoinLeavesOutEmptyPartsAndCleans) {
  struct Case {
    std::string first, second, out;
  } cases[] = {
      {"out", "a.txt", "out/a.txt"},
      {"out/", "/a.txt", "out/a.txt"},
      {"out", "", "out"},
      {"out", ".", "out"},
      {"", "a", "a"},
      {"", "", ""},
      {"/", "readme.txt", "/readme.txt"},
      {"out", "../evil.txt", "evil.txt"},
      {".", "sub/", "sub"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(join(c.first, c.second), c.out) << c.first << " + " << c.second;
}

TEST(PathsTest, AbsoluteFromJoinsOnlyRelativePaths) {
  EXPECT_EQ(absoluteFrom("out/a", "/home/u"), "/home/u/out/a");
  EXPECT_EQ(absoluteFrom("../x", "/home/u"), "/home/x");
  EXPECT_EQ(absoluteFrom("", "/home/u"), "/home/u");
  EXPECT_EQ(absoluteFrom("/etc//passwd/", "/home/u"), "/etc/passwd");
}

class PathsDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("norvane-paths-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(PathsDirectoryTest, CreatesMissingParentsWithModeLessUmask) {
  const mode_t previous = ::umask(027);
  auto made = createDirectories(at("a/b/c/"));
  ::umask(previous);
  ASSERT_TRUE(made) << made.error();
  for (const char* dir : {"a", "a/b", "a/b/c"}) {
    struct stat info {};
    ASSERT_EQ(::stat(at(dir).c_str(), &info), 0) << dir;
    EXPECT_EQ(info.st_mode & 07777, 0750u) << dir;
  }
  EXPECT_TRUE(createDirectories(at("a/b")));  // existing directories are accepted
  EXPECT_TRUE(createDirectories(at("a/b/c/.")));
}

TEST_F(PathsDirectoryTest, FailsWhereAFileStandsInTheWay) {
  std::ofstream(at("file")) << "x";
  struct Case {
    std::string path, error;
  } cases[] = {
      {at("file"), "mkdir " + at("file") + ": Not a directory"},
      {at("file/sub"), "mkdir " + at("file") + ": Not a directory"},  // the parent is named
      {"", "mkdir : No such file or directory"},
  };
  for (const auto& c : cases) {
    auto made = createDirectories(c.path);
    ASSERT_FALSE(made) << c.path;
    EXPECT_EQ(made.error(), c.error);
  }
}

TEST_F(PathsDirectoryTest, RelativePathsNeedTheWorkingDirectory) {
  const fs::path saved = fs::current_path();
  fs::create_directories(root_ / "gone");
  ASSERT_EQ(::chdir(at("gone").c_str()), 0);
  fs::remove(root_ / "gone");
  auto gone = workingDirectory();
  fs::current_path(saved);

  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "getwd: No such file or directory");
  EXPECT_EQ(absoluteFrom("/a/./b", "/elsewhere"),
            "/a/b");  // a rooted path needs no working directory
  auto here = workingDirectory();
  ASSERT_TRUE(here);
  EXPECT_EQ(absoluteFrom("x/..//y", *here), saved.string() + "/y");
}

}  // namespace
}  // namespace platform::files
