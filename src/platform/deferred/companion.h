// A library the program loads only at its first call: a companion module, installed with the
// program, links the library and exports one table of the library's functions.
#pragma once

#include <mutex>
#include <string>

#include "platform/base/expected.h"

namespace platform::deferred {

// The address of the table `symbol` in the companion module `fileName`, loaded beside the
// running executable or in the companion directory the build names relative to it, never from
// a directory the environment names. Fails with the dynamic loader's message.
Expected<const void*, std::string> companionTable(const std::string& fileName,
                                                  const std::string& symbol);

// The table of type `Table` that a companion exports, loaded at the first call (from any thread)
// and kept for the rest of the process; later calls return the first outcome.
template <class Table>
class Companion {
 public:
  Companion(const char* fileName, const char* symbol) : fileName_(fileName), symbol_(symbol) {}

  // The table, or null when the module could not be loaded (failure() then tells why).
  const Table* table() {
    std::call_once(loaded_, [this] {
      auto found = companionTable(fileName_, symbol_);
      if (found)
        table_ = static_cast<const Table*>(*found);
      else
        failure_ = std::move(found).error();
    });
    return table_;
  }

  const std::string& failure() const { return failure_; }

 private:
  const char* fileName_;
  const char* symbol_;
  std::once_flag loaded_;
  const Table* table_ = nullptr;
  std::string failure_;
};

}  // namespace platform::deferred
