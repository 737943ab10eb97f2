#include "certs/inside_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane {
namespace {

TEST(InsideDirTest, ComparesCleanedAbsoluteForms) {
  struct Case {
    std::string path, dir;
    bool inside;
  } cases[] = {
      {"out/a.txt", "out", true},
      {"out/sub/a.txt", "out/", true},
      {"out", "out", false},  // the directory is not inside itself
      {"out/.", "out", false},
      {"out2/a.txt", "out", false},  // a sibling sharing the name's start
      {"outx/f.txt", "out", false},
      {"evil.txt", "out", false},
      {"../evil.txt", ".", false},
      {"a.txt", ".", true},
      {"/work/a.txt", ".", true},  // relative forms meet absolute ones
      {"/readme.txt", "/", true},  // the root is its own prefix
      {"/", "/", true},            // the one directory that counts as inside itself
      {"/etc/passwd", "/work", false},
      {"out//a/../b.txt", "./out", true},
      {"OUT/a.txt", "out", false},  // byte for byte, case-sensitive
  };
  for (const auto& c : cases)
    EXPECT_EQ(isInsideDir(c.path, c.dir, std::string_view("/work")), c.inside)
        << c.path << " in " << c.dir;
}

TEST(InsideDirTest, UnknownWorkingDirectoryOnlyAnswersForAbsoluteForms) {
  EXPECT_FALSE(isInsideDir("out/a.txt", "out", std::nullopt));
  EXPECT_FALSE(isInsideDir("/out/a.txt", "out", std::nullopt));
  EXPECT_TRUE(isInsideDir("/out/a.txt", "/out", std::nullopt));
}

TEST(InsideDirTest, UsesTheProcessWorkingDirectory) {
  EXPECT_TRUE(isInsideDir("sub/a.txt", "sub"));
  EXPECT_FALSE(isInsideDir("../a.txt", "."));
}

}  // namespace
}  // namespace norvane
