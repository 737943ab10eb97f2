// libzip's and ISA-L's table for the shipped program, from its companion module: only a run that
// reads an archive maps them.
#include "platform/deferred/archive_library.h"

#include <atomic>

namespace platform::deferred {
namespace {

Expected<const ArchiveFunctions*, std::string> companion() {
  static ModuleTable<ArchiveFunctions> table(ARCHIVE_COMPANION_FILE, kArchiveFunctionsSymbol,
                                             kArchiveFunctionsLayout);
  return table.get();
}

constinit std::atomic<TableSource<ArchiveFunctions>> chosen{&companion};

}  // namespace

Expected<const ArchiveFunctions*, std::string> archiveFunctions() {
  return chosen.load(std::memory_order_acquire)();
}

TableSource<ArchiveFunctions> useArchiveSource(TableSource<ArchiveFunctions> source) {
  return chosen.exchange(source, std::memory_order_acq_rel);
}

}  // namespace platform::deferred
