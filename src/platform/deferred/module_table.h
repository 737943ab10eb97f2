// The stamped table that a module installed with the program exports: where the module is
// looked for, and loading it at the first call that needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::deferred {

// The directory of the installed modules relative to the installed executable's own directory,
// e.g. "../lib/tool".
std::string_view installedModuleDirectory();

// Where the module `fileName` of the executable in `executableDirectory` is: beside it when
// `exists` says a file there has that name (a build tree), else in the installed layout.
std::string modulePath(std::string_view executableDirectory, std::string_view fileName,
                       const std::function<bool(const std::string&)>& exists);

// The address of the table `symbol` in the module `fileName` of the running executable, looked
// for only beside it or in the installed layout (never where the environment points), once the
// table's stamp shows layout `layout` of this very build. Fails with "<path>: <why>": the
// module or its directory refused (base::loadTrustedSymbol), the loader's message, or the stamp
// of another build or layout (stampMismatch).
Expected<const void*, std::string> loadModuleTable(std::string_view fileName, const char* symbol,
                                                   std::uint32_t layout);

// Where a program takes a table from: a module it loads, or a table linked into it.
template <class Table>
using TableSource = Expected<const Table*, std::string> (*)();

// A table of type `Table`, which starts with its stamp, loaded at the first call (from any
// thread) and kept for the rest of the process; later calls return the first outcome.
template <class Table>
class ModuleTable {
 public:
  ModuleTable(const char* fileName, const char* symbol, std::uint32_t layout)
      : fileName_(fileName), symbol_(symbol), layout_(layout) {}

  Expected<const Table*, std::string> get() {
    std::call_once(loaded_, [this] {
      auto found = loadModuleTable(fileName_, symbol_, layout_);
      if (found)
        table_ = static_cast<const Table*>(*found);
      else
        failure_ = std::move(found).error();
    });
    if (table_ == nullptr)
      return unexpected(failure_);
    return table_;
  }

 private:
  const char* fileName_;
  const char* symbol_;
  std::uint32_t layout_;
  std::once_flag loaded_;
  const Table* table_ = nullptr;
  std::string failure_;
};

}  // namespace platform::deferred
