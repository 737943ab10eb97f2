#include "platform/base/shared_module.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::base {
namespace {

TEST(SharedModuleTest, ExecutableDirectoryHoldsTheRunningProgram) {
  const auto directory = executableDirectory();
  ASSERT_TRUE(directory) << directory.error();
  EXPECT_EQ(directory->front(), '/');
  EXPECT_TRUE(pathExists(*directory + "/norvane_unit_tests")) << *directory;
  EXPECT_FALSE(pathExists(*directory + "/no-such-file"));
}

TEST(SharedModuleTest, LoadsASymbolOrTellsTheLoadersMessage) {
  const auto cosine = loadSharedSymbol("libm.so.6", "cos");
  ASSERT_TRUE(cosine) << cosine.error();
  EXPECT_EQ(reinterpret_cast<double (*)(double)>(*cosine)(0.0), 1.0);

  const auto missingFile = loadSharedSymbol("/no/such/dir/x.so", "f");
  ASSERT_FALSE(missingFile);
  EXPECT_EQ(missingFile.error(),
            "/no/such/dir/x.so: cannot open shared object file: No such file or directory");

  const auto missingSymbol = loadSharedSymbol("libm.so.6", "no_such_symbol_here");
  ASSERT_FALSE(missingSymbol);
  EXPECT_NE(missingSymbol.error().find("undefined symbol: no_such_symbol_here"), std::string::npos)
      << missingSymbol.error();
}

}  // namespace
}  // namespace platform::base
