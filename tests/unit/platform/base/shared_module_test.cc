/*
 * Checks which shared objects may be loaded and how a refusal reads. The rule on owners and write
 * permissions is tried first on hand-made stat records, then through loadTrustedSymbol on a real
 * module. The fixture copies that module into a scratch directory with known permissions, so a
 * test can spoil one property at a time and compare the message.
 */
#include "platform/base/shared_module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_directory.h"

namespace platform::base {
namespace {

namespace fs = std::filesystem;

TEST(SharedModuleTest, ExecutableDirectoryHoldsTheRunningProgram) {
  const auto directory = executableDirectory();
  ASSERT_TRUE(directory) << directory.error();
  EXPECT_EQ(directory->front(), '/');
  // This is the file name of the test program itself, so renaming the program breaks the check.
  EXPECT_TRUE(pathExists(*directory + "/norvane_unit_tests")) << *directory;
  EXPECT_FALSE(pathExists(*directory + "/no-such-file"));
}

TEST(SharedModuleTest, OnlyRootOrTheRunningUserMayOwnCodeAndOnlyTheyWriteIt) {
  // The ids are passed in, so the outcome does not depend on who runs the tests.
  constexpr uid_t kUser = 1000;
  constexpr gid_t kOwnGroup = 1000;
  // Mode 0775 lets the group write. That passes for group 1000, the user's own, but not for group
  // 100, nor for group 0 even when root is the owner.
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* reason;  // null: trusted
  } cases[] = {
      {0, 0, 0755, nullptr},
      {kUser, kOwnGroup, 0755, nullptr},
      {kUser, kOwnGroup, 0775, nullptr},  // installed under a umask of 002
      {0, kOwnGroup, 0775, nullptr},
      {1001, kOwnGroup, 0755, "owned by uid 1001, neither root nor the running user (uid 1000)"},
      {kUser, kOwnGroup, 0757, "writable by others"},
      {0, 0, 01777, "writable by others"},  // /tmp: anyone may put a file there
      {kUser, 100, 0775, "writable by group 100, not the running user's own"},
      {0, 0, 0775, "writable by group 0, not the running user's own"},
  };
  for (const auto& c : cases) {
    struct stat status {};
    status.st_uid = c.owner;
    status.st_gid = c.group;
    status.st_mode = S_IFDIR | c.mode;
    const auto reason = untrustedReason(status, kUser, kOwnGroup);
    if (c.reason == nullptr)
      EXPECT_FALSE(reason) << std::oct << c.mode << ": " << *reason;
    else
      EXPECT_EQ(reason, c.reason) << std::oct << c.mode;
  }
}

// A companion module of this build, copied into a directory of the test's own.
class TrustedLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Permissions are set outright, here and on the copy, so the tests start from a trusted state
    // under any umask.
    fs::permissions(scratch_.root(), fs::perms(0755));
    fs::copy_file(fs::path(executableDirectory().value()).parent_path() / "norvane-unicode.so",
                  module());
    fs::permissions(module(), fs::perms(0644));
  }

  std::string module() const { return scratch_.at("m.so"); }

  norvane::testing::ScratchDirectory scratch_{"shared-module-test-"};
};

TEST_F(TrustedLoadTest, LoadsTheSymbolOfATrustedObject) {
  const auto table = loadTrustedSymbol(module(), "unicode_table");
  ASSERT_TRUE(table) << table.error();
  EXPECT_NE(*table, nullptr);
}

TEST_F(TrustedLoadTest, RefusesWhatAnotherUserCouldHaveWritten) {
  fs::permissions(module(), fs::perms(0646));
  EXPECT_EQ(loadTrustedSymbol(module(), "unicode_table").error(),
            module() + ": refused: writable by others");
  // Takes back the first change, so the directory is the only thing left to refuse.
  fs::permissions(module(), fs::perms(0644));
  fs::permissions(scratch_.root(), fs::perms(0757));
  EXPECT_EQ(
      loadTrustedSymbol(module(), "unicode_table").error(),
      module() + ": refused: its directory " + scratch_.root().string() + " is writable by others");
}

TEST_F(TrustedLoadTest, RefusesALinkOrAFifoAndTellsTheLoadersMessageByTheFilesName) {
  const std::string link = scratch_.at("link.so");
  // The link leads to a module that loads under its own name, so the link alone is the reason for
  // the refusal.
  fs::create_symlink(module(), link);
  EXPECT_EQ(loadTrustedSymbol(link, "unicode_table").error(), link + ": refused: a symbolic link");
  const std::string fifo = scratch_.at("fifo.so");
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(loadTrustedSymbol(fifo, "f").error(), fifo + ": refused: not a regular file");

  const std::string missing = scratch_.at("missing.so");
  EXPECT_EQ(loadTrustedSymbol(missing, "f").error(),
            missing + ": cannot open shared object file: No such file or directory");
  EXPECT_EQ(loadTrustedSymbol("/no/such/dir/x.so", "f").error(),
            "/no/such/dir/x.so: cannot open shared object file: No such file or directory");

  const std::string text = scratch_.at("text.so");
  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is loaded.
  std::ofstream(text) << "not an object";
  const auto notObject = loadTrustedSymbol(text, "f");
  ASSERT_FALSE(notObject);
  EXPECT_TRUE(notObject.error().starts_with(text + ": ")) << notObject.error();
  EXPECT_EQ(notObject.error().find("/proc/self/fd/"), std::string::npos) << notObject.error();

  // The module is the one that loads in the first test, so only the lookup of the symbol can fail.
  const auto missingSymbol = loadTrustedSymbol(module(), "no_such_symbol_here");
  ASSERT_FALSE(missingSymbol);
  EXPECT_EQ(missingSymbol.error(), module() + ": undefined symbol: no_such_symbol_here");
}

}  // namespace
}  // namespace platform::base
