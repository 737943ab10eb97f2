/*
 * Checks that reduceBundleFileName cuts a suggested name, with slashes of either kind, down to a
 * single file name, and uses a fixed name when nothing usable is left.
 */
#include "certs/file_name.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(BundleFileNameTest, KeepsOnlyTheFinalElement) {
  // In dir/c:x.zip the directory goes first and then the one-letter drive prefix, leaving x.zip.
  // In bundle:1.zip the colon follows a longer word, so it stays.
  struct Case {
    std::string suggested, saved;
  } cases[] = {
      {"bundle.zip", "bundle.zip"},
      {"../other/bundle.zip", "bundle.zip"},
      {"/abs/bundle.zip", "bundle.zip"},
      {"C:\\Users\\me\\bundle.zip", "bundle.zip"},
      {"C:bundle.zip", "bundle.zip"},
      {"a\\..\\b", "b"},
      {"certs/", "certs"},
      {"certs\\/\\", "certs"},
      {"dir/c:x.zip", "x.zip"},
      {"bundle:1.zip", "bundle:1.zip"},
      {"my bundle (1).zip", "my bundle (1).zip"},
      {"..zip", "..zip"},
      {"", "certificate-bundle.zip"},
      {".", "certificate-bundle.zip"},
      {"..", "certificate-bundle.zip"},
      {"/", "certificate-bundle.zip"},
      {"\\\\", "certificate-bundle.zip"},
      {"a/..", "certificate-bundle.zip"},
      {"C:", "certificate-bundle.zip"},
      {"x/C:\\", "certificate-bundle.zip"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reduceBundleFileName(c.suggested), c.saved) << c.suggested;
}

}  // namespace
}  // namespace norvane
