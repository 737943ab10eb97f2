// The module is looked for only where the running executable itself lives: code loaded from a
// path that the environment or the command line could name would run with the user's rights.
#include "cli/operations_loader.h"

#include <optional>

#include "cli/operations_entry.h"
#include "norvane.h"
#include "platform/deferred/module_table.h"

namespace norvane::cli {

Expected<Ok, Failure> callLoadedOperation(const Plan& plan) {
  const auto entry = deferred::loadModuleTable(kOperationsModuleFile, kOperationsEntryName,
                                               kOperationsEntryLayout);
  if (!entry)
    return unexpected(Failure::fatal("ERROR: load operations: " + entry.error()));
  std::optional<Failure> failure;
  static_cast<const OperationsEntry*>(*entry)->call(plan, failure);
  if (failure)
    return unexpected(std::move(*failure));
  return Ok{};
}

}  // namespace norvane::cli
