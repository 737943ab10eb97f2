#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("norvane-output-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "dir");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string at(const std::string& name) const { return (root_ / name).string(); }
  static std::string contents(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  static unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  fs::path root_;
};

TEST_F(OutputFileTest, CreatesWithModeLessUmaskAndTruncatesKeepingBits) {
  const mode_t previous = ::umask(022);
  auto created = OutputFile::create(at("new.key"), 0600);
  {
    std::ofstream(at("old.txt")) << "old content that is longer";
    fs::permissions(at("old.txt"), fs::perms(0644));
  }
  auto truncated = OutputFile::create(at("old.txt"), 0600);
  ::umask(previous);
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(truncated) << truncated.error();
  ASSERT_TRUE(created->write("secret"));
  ASSERT_TRUE(truncated->write("new"));
  created->close();
  truncated->close();
  EXPECT_EQ(modeOf(at("new.key")), 0600u);
  EXPECT_EQ(contents(at("new.key")), "secret");
  EXPECT_EQ(modeOf(at("old.txt")), 0644u);
  EXPECT_EQ(contents(at("old.txt")), "new");
}

TEST_F(OutputFileTest, ReportsWhyAFileCannotBeCreated) {
  const std::string withNul("a\0b", 3);
  struct Case {
    std::string path, error;
  } cases[] = {
      {at("dir"), "open " + at("dir") + ": Is a directory"},
      {at("missing/a.txt"), "open " + at("missing/a.txt") + ": No such file or directory"},
      {withNul, "open " + withNul + ": Invalid argument"},
  };
  for (const auto& c : cases) {
    auto file = OutputFile::create(c.path, 0600);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(at("a")));
}

}  // namespace
}  // namespace platform::files
