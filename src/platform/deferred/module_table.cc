// Modules are looked for only where the running executable itself lives, like any code of the
// program: a path the environment could name would run code with the user's rights.
#include "platform/deferred/module_table.h"

#include "platform/base/shared_module.h"
#include "platform/deferred/module_stamp.h"

namespace platform::deferred {

std::string_view installedModuleDirectory() {
  return MODULE_RELATIVE_DIR;
}

std::string modulePath(std::string_view executableDirectory, std::string_view fileName,
                       const std::function<bool(const std::string&)>& exists) {
  return base::companionPath(executableDirectory, installedModuleDirectory(), fileName, exists);
}

Expected<const void*, std::string> loadModuleTable(std::string_view fileName, const char* symbol,
                                                   std::uint32_t layout) {
  auto directory = base::executableDirectory();
  if (!directory)
    return unexpected(std::move(directory).error());
  const std::string path = modulePath(*directory, fileName, base::pathExists);
  auto table = base::loadTrustedSymbol(path, symbol);
  if (!table)
    return unexpected(std::move(table).error());
  // Every table starts with its stamp, whose form never changes.
  if (auto mismatch = stampMismatch(*static_cast<const ModuleStamp*>(*table), layout))
    return unexpected(path + ": " + *mismatch);
  return static_cast<const void*>(*table);
}

}  // namespace platform::deferred
