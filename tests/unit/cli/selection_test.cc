/*
 * Tests how parsed options are reduced to a single operation and how the module flags become a
 * 32-bit mask. Both functions work on an Options value alone, so no environment or console is
 * involved.
 */
#include "cli/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvane::cli {
namespace {

// Throws if the arguments do not parse, so rows must be well formed.
Options parsed(const std::vector<std::string>& args) {
  return std::get<Options>(parseOptions(args));
}

// Peels off the winning switch row by row: health, list applications, download, extract, create,
// list modules, send log config. The order on the command line does not matter. A non-empty
// --modules, even a blank, picks the variant with names and wins over --module-flags, but selects
// nothing without --send-log-config. With no switch on, the run is a query.
TEST(SelectionTest, PicksTheFirstOperationByPrecedence) {
  struct Case {
    std::vector<std::string> args;
    Operation expected;
  } cases[] = {
      {{}, Operation::queryEndpoint},
      {{"--endpoint=events", "--auto-advance", "--notes=x"}, Operation::queryEndpoint},
      {{"--health", "--list-applications", "--download-certs", "--extract-certs",
        "--create-deployment", "--list-modules", "--send-log-config"},
       Operation::healthCheck},
      {{"--health", "--extract-certs"}, Operation::healthCheck},
      {{"--send-log-config", "--list-modules", "--create-deployment", "--extract-certs",
        "--download-certs", "--list-applications"},
       Operation::listApplications},
      {{"--send-log-config", "--list-modules", "--create-deployment", "--extract-certs",
        "--download-certs"},
       Operation::downloadCerts},
      {{"--send-log-config", "--list-modules", "--create-deployment", "--extract-certs"},
       Operation::extractCerts},
      {{"--send-log-config", "--list-modules", "--create-deployment"}, Operation::createDeployment},
      {{"--list-modules", "--send-log-config"}, Operation::listModules},
      {{"--send-log-config"}, Operation::sendLogConfig},
      {{"--send-log-config", "--modules="}, Operation::sendLogConfig},
      {{"--send-log-config", "--modules= "}, Operation::sendLogConfigWithModules},
      {{"--send-log-config", "--modules=SYSTEM", "--module-flags=3"},
       Operation::sendLogConfigWithModules},
      {{"--modules=SYSTEM"}, Operation::queryEndpoint},
      {{"--health=false", "--list-modules=0"}, Operation::queryEndpoint},
  };
  for (const auto& c : cases)
    EXPECT_EQ(selectOperation(parsed(c.args)), c.expected) << (c.args.empty() ? "" : c.args[0]);
}

// Higher bits are dropped without an error: 0x1_0000_0005 is 2^32 + 5 and leaves 5, while
// 4294967296 is exactly 2^32 and leaves 0.
TEST(SelectionTest, ModuleMaskKeepsTheLow32Bits) {
  struct Case {
    std::string flags;
    std::uint32_t mask;
  } cases[] = {
      {"0", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"0x1_0000_0005", 5},
      {"18446744073709551615", 4294967295u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(moduleMask(parsed({"--module-flags=" + c.flags})), c.mask) << c.flags;
}

}  // namespace
}  // namespace norvane::cli
