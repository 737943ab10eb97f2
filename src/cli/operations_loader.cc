// The module is looked for only where the running executable itself lives: code loaded from a
// path that the environment or the command line could name would run with the user's rights.
#include "cli/operations_loader.h"

#include <optional>

#include "cli/operations_entry.h"
#include "norvane.h"
#include "platform/base/shared_module.h"

namespace norvane::cli {
namespace {

// The entry function's address.
Expected<void*, std::string> loadOperationsEntry() {
  auto directory = base::executableDirectory();
  if (!directory)
    return unexpected(std::move(directory).error());
  return base::loadSharedSymbol(operationsModulePath(*directory, base::pathExists),
                                kOperationsEntryName);
}

}  // namespace

std::string_view installedModuleDirectory() {
  return NORVANE_MODULE_RELATIVE_DIR;
}

std::string operationsModulePath(std::string_view executableDirectory,
                                 const std::function<bool(const std::string&)>& exists) {
  return base::companionPath(executableDirectory, installedModuleDirectory(), kOperationsModuleFile,
                             exists);
}

Expected<Ok, Failure> callLoadedOperation(const Plan& plan) {
  const auto entry = loadOperationsEntry();
  if (!entry)
    return unexpected(Failure::fatal("ERROR: load operations: " + entry.error()));
  std::optional<Failure> failure;
  reinterpret_cast<OperationsEntry> (*entry)(plan, failure);
  if (failure)
    return unexpected(std::move(*failure));
  return Ok{};
}

}  // namespace norvane::cli
