// ICU's table for the shipped program, from its companion module. Text that is all ASCII never
// asks (text::unicode answers it), so such a run never maps ICU and its 30 MB of data.
#include "platform/deferred/unicode_library.h"

#include <atomic>

namespace platform::deferred {
namespace {

Expected<const UnicodeFunctions*, std::string> companion() {
  static ModuleTable<UnicodeFunctions> table(UNICODE_COMPANION_FILE, kUnicodeFunctionsSymbol,
                                             kUnicodeFunctionsLayout);
  auto loaded = table.get();
  if (!loaded)
    return unexpected("load " UNICODE_COMPANION_FILE ": " + loaded.error());
  return loaded;
}

constinit std::atomic<TableSource<UnicodeFunctions>> chosen{&companion};

}  // namespace

Expected<const UnicodeFunctions*, std::string> unicodeFunctions() {
  return chosen.load(std::memory_order_acquire)();
}

TableSource<UnicodeFunctions> useUnicodeSource(TableSource<UnicodeFunctions> source) {
  return chosen.exchange(source, std::memory_order_acq_rel);
}

}  // namespace platform::deferred
