#include "platform/deferred/module_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/deferred/module_stamp.h"

namespace platform::deferred {
namespace {

TEST(ModuleTableTest, TheModuleBesideTheExecutableWinsOverTheInstalledOne) {
  const std::string installed(installedModuleDirectory());
  struct Case {
    std::string directory;
    std::set<std::string> files;
    std::string path;
  } cases[] = {
      {"/work/build", {"/work/build/m.so"}, "/work/build/m.so"},
      {"/opt/nv/bin", {}, "/opt/nv/bin/" + installed + "/m.so"},
      {"/opt/nv/bin", {"/opt/nv/bin/" + installed + "/m.so"}, "/opt/nv/bin/" + installed + "/m.so"},
      {"/", {"/m.so"}, "/m.so"},
      {"/", {}, "/" + installed + "/m.so"},
  };
  for (const auto& c : cases) {
    const auto exists = [&](const std::string& path) { return c.files.contains(path); };
    EXPECT_EQ(modulePath(c.directory, "m.so", exists), c.path) << c.directory;
  }
}

TEST(ModuleTableTest, TheInstalledDirectoryIsRelativeToTheExecutable) {
  const std::string_view installed = installedModuleDirectory();
  ASSERT_FALSE(installed.empty());
  EXPECT_NE(installed.front(), '/');
  EXPECT_TRUE(installed.ends_with("/norvane")) << installed;
}

TEST(ModuleTableTest, AStampServesOnlyItsOwnBuildAndLayout) {
  const std::string ours(thisBuild());
  EXPECT_FALSE(stampMismatch({kStampMagic, 3, ours.c_str()}, 3));
  EXPECT_EQ(stampMismatch({kStampMagic, 3, "0.0.9-0123456789abcdef"}, 3),
            "from build 0.0.9-0123456789abcdef (table layout 3), this program is build " + ours +
                " (table layout 3)");
  EXPECT_EQ(stampMismatch({kStampMagic, 2, ours.c_str()}, 3),
            "from build " + ours + " (table layout 2), this program is build " + ours +
                " (table layout 3)");
  EXPECT_EQ(stampMismatch({0x12345678, 3, ours.c_str()}, 3), "no build stamp");
}

TEST(ModuleTableTest, ThisBuildNamesTheVersionAndADigest) {
  const std::string_view build = thisBuild();
  EXPECT_TRUE(build.starts_with(NORVANE_VERSION "-")) << build;
  EXPECT_EQ(build.size(), std::string_view(NORVANE_VERSION "-").size() + 16) << build;
}

}  // namespace
}  // namespace platform::deferred
