#include "platform/files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/scratch_directory.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;
using norvane::testing::ScratchDirectory;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(scratch_.root() / "dir"); }
  std::string at(const std::string& name) const { return scratch_.at(name); }
  static std::string contents(const std::string& path) { return ScratchDirectory::contents(path); }
  std::vector<std::string> names() const { return scratch_.names(); }
  static unsigned modeOf(const std::string& path) { return ScratchDirectory::modeOf(path); }

  ScratchDirectory scratch_{"norvane-output-"};
};

TEST_F(OutputFileTest, NewFilesTakeModeLessUmaskAndReplacedFilesKeepTheirBits) {
  const mode_t previous = ::umask(022);
  auto created = OutputFile::create(at("new.key"), 0644);
  {
    std::ofstream(at("old.txt")) << "old content that is longer";
    fs::permissions(at("old.txt"), fs::perms(0640));
  }
  auto replaced = OutputFile::create(at("old.txt"), 0600);
  ::umask(previous);
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(replaced) << replaced.error();
  ASSERT_TRUE(created->write("secret"));
  ASSERT_TRUE(replaced->write("new"));
  EXPECT_FALSE(fs::exists(at("new.key")));
  EXPECT_EQ(contents(at("old.txt")), "old content that is longer");
  ASSERT_TRUE(created->commit());
  ASSERT_TRUE(replaced->commit());
  EXPECT_EQ(modeOf(at("new.key")), 0644u);
  EXPECT_EQ(contents(at("new.key")), "secret");
  EXPECT_EQ(modeOf(at("old.txt")), 0640u);
  EXPECT_EQ(contents(at("old.txt")), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "new.key", "old.txt"}));
}

// Root replacing another user's file (sudo into a user's tree) leaves it that user's.
TEST_F(OutputFileTest, AReplacedFileKeepsItsOwnerWhereThatIsAllowed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root may give a file to another user";
  std::ofstream(at("theirs.key")) << "old";
  ASSERT_EQ(::chown(at("theirs.key").c_str(), 65534, 65534), 0);
  auto file = OutputFile::create(at("theirs.key"), 0600);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write("new"));
  ASSERT_TRUE(file->commit());
  struct stat info {};
  ASSERT_EQ(::stat(at("theirs.key").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(contents(at("theirs.key")), "new");
}

// An output file that is never committed leaves the target as it was and no temporary file.
TEST_F(OutputFileTest, AnUncommittedFileChangesNothing) {
  std::ofstream(at("kept.txt")) << "good";
  {
    auto file = OutputFile::create(at("kept.txt"), 0600);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("half"));
    auto moved = std::move(*file);
    auto fresh = OutputFile::create(at("fresh.txt"), 0600);
    ASSERT_TRUE(fresh) << fresh.error();
    ASSERT_TRUE(fresh->write("half"));
    fresh->discard();
    EXPECT_FALSE(fresh->commit());
  }
  EXPECT_EQ(contents(at("kept.txt")), "good");
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "kept.txt"}));
}

// A link at the target is replaced by the file; what it pointed to is untouched.
TEST_F(OutputFileTest, ReplacesALinkWithoutFollowingIt) {
  std::ofstream(at("outside.txt")) << "outside";
  fs::create_symlink(at("outside.txt"), at("dir/link.key"));
  fs::create_symlink(at("nowhere"), at("dir/dangling.key"));
  for (const char* name : {"dir/link.key", "dir/dangling.key"}) {
    auto file = OutputFile::create(at(name), 0600);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("key"));
    ASSERT_TRUE(file->commit());
    EXPECT_FALSE(fs::is_symlink(at(name))) << name;
    EXPECT_EQ(contents(at(name)), "key");
    EXPECT_EQ(modeOf(at(name)), 0600u);
  }
  EXPECT_EQ(contents(at("outside.txt")), "outside");
  EXPECT_FALSE(fs::exists(at("nowhere")));
}

// A device has no content to lose: it is written as it is, never replaced.
TEST_F(OutputFileTest, WritesADeviceInPlace) {
  auto file = OutputFile::create("/dev/null", 0600);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write("discarded"));
  ASSERT_TRUE(file->commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(OutputFileTest, ReportsWhyAFileCannotBeCreated) {
  const std::string withNul("a\0b", 3);
  const std::string longest = at(std::string(255, 'n')), tooLong = at(std::string(256, 'n'));
  std::ofstream(at("file")) << "";
  struct Case {
    std::string path, error;
  } cases[] = {
      {at("dir"), "open " + at("dir") + ": Is a directory"},
      {at("missing/a.txt"), "open " + at("missing/a.txt") + ": No such file or directory"},
      {withNul, "open " + withNul + ": Invalid argument"},
      {at("file/a.txt"), "open " + at("file/a.txt") + ": Not a directory"},
      {tooLong, "open " + tooLong + ": File name too long"},
  };
  for (const auto& c : cases) {
    auto file = OutputFile::create(c.path, 0600);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "file"}));
  // The temporary name is short, so the longest name a directory allows can still be replaced.
  auto file = OutputFile::create(longest, 0600);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(file->commit());
  EXPECT_TRUE(fs::exists(longest));
}

}  // namespace
}  // namespace platform::files
