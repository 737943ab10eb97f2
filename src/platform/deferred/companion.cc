// Companion modules are looked for only where the running executable itself lives, like any
// code of the program: a path the environment could name would run code with the user's rights.
#include "platform/deferred/companion.h"

#include "platform/base/shared_module.h"

namespace platform::deferred {

Expected<const void*, std::string> companionTable(const std::string& fileName,
                                                  const std::string& symbol) {
  auto directory = base::executableDirectory();
  if (!directory)
    return unexpected(std::move(directory).error());
  auto table = base::loadSharedSymbol(
      base::companionPath(*directory, COMPANION_RELATIVE_DIR, fileName, base::pathExists), symbol);
  if (!table)
    return unexpected(std::move(table).error());
  return static_cast<const void*>(*table);
}

}  // namespace platform::deferred
