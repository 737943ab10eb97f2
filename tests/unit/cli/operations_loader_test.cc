/*
 * Checks which path the operations module is loaded from. No real files are needed, because the
 * existence test is handed in as a function.
 */
#include "cli/operations_loader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace norvane::cli {
namespace {

// When neither file exists the installed path is still returned, so the result is not proof of a
// file. The "/" rows guard against a doubled slash.
TEST(OperationsLoaderTest, TheModuleBesideTheExecutableWinsOverTheInstalledOne) {
  const std::string installed(installedModuleDirectory());
  struct Case {
    std::string directory;
    std::set<std::string> files;
    std::string path;
  } cases[] = {
      {"/work/build", {"/work/build/norvane-operations.so"}, "/work/build/norvane-operations.so"},
      {"/opt/nv/bin", {}, "/opt/nv/bin/" + installed + "/norvane-operations.so"},
      {"/opt/nv/bin",
       {"/opt/nv/bin/" + installed + "/norvane-operations.so"},
       "/opt/nv/bin/" + installed + "/norvane-operations.so"},
      {"/", {"/norvane-operations.so"}, "/norvane-operations.so"},
      {"/", {}, "/" + installed + "/norvane-operations.so"},
  };
  for (const auto& c : cases) {
    // Looks only in the row's own set, which stands for the whole file system.
    const auto exists = [&](const std::string& path) { return c.files.contains(path); };
    EXPECT_EQ(operationsModulePath(c.directory, exists), c.path) << c.directory;
  }
}

TEST(OperationsLoaderTest, TheInstalledDirectoryIsRelativeToTheExecutable) {
  const std::string_view installed = installedModuleDirectory();
  ASSERT_FALSE(installed.empty());
  // The path is joined below the executable's directory, so a leading slash would break it.
  EXPECT_NE(installed.front(), '/');
  EXPECT_TRUE(installed.ends_with("/norvane")) << installed;
}

}  // namespace
}  // namespace norvane::cli
