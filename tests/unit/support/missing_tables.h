// While one lives, the process's ICU or archive table is missing, as with its companion module
// gone; the linked table answers again afterwards.
#pragma once

#include <string>

#include "platform/deferred/archive_library.h"
#include "platform/deferred/unicode_library.h"

namespace platform::testing {

inline constexpr const char* kMissingTable = "load x.so: /x/x.so: cannot open shared object file";

template <class Table, deferred::TableSource<Table> (*use)(deferred::TableSource<Table>)>
class MissingTable {
 public:
  MissingTable() : previous_(use(&missing)) {}
  ~MissingTable() { use(previous_); }
  MissingTable(const MissingTable&) = delete;
  MissingTable& operator=(const MissingTable&) = delete;

 private:
  static Expected<const Table*, std::string> missing() {
    return unexpected(std::string(kMissingTable));
  }
  deferred::TableSource<Table> previous_;
};

using MissingUnicodeTable = MissingTable<deferred::UnicodeFunctions, &deferred::useUnicodeSource>;
using MissingArchiveTable = MissingTable<deferred::ArchiveFunctions, &deferred::useArchiveSource>;

}  // namespace platform::testing
