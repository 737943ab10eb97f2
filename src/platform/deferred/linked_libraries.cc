// For programs that link ICU, libzip and ISA-L themselves (the unit tests, fuzzers and
// benchmarks): the companion modules' own tables, linked in, answer every call from the start,
// so these programs need no module beside them.
#include "platform/deferred/archive_library.h"
#include "platform/deferred/unicode_library.h"

namespace platform::deferred {
namespace {

Expected<const UnicodeFunctions*, std::string> linkedUnicode() {
  return &unicode_table;
}

Expected<const ArchiveFunctions*, std::string> linkedArchive() {
  return &archive_table;
}

// Chosen while the program starts, before anything can ask.
[[maybe_unused]] const bool chosen = [] {
  useUnicodeSource(&linkedUnicode);
  useArchiveSource(&linkedArchive);
  return true;
}();

}  // namespace
}  // namespace platform::deferred
