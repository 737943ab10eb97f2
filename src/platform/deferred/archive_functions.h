// The libzip and ISA-L functions the program calls, as the one table its archive companion
// module exports.
#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <cstdint>

#include "platform/deferred/module_stamp.h"

namespace platform::deferred {

struct ArchiveFunctions {
  ModuleStamp stamp;
  decltype(&zip_discard) discard;
  decltype(&zip_error_fini) errorFini;
  decltype(&zip_error_init) errorInit;
  decltype(&zip_error_strerror) errorStrerror;
  decltype(&zip_fclose) fclose;
  decltype(&zip_file_strerror) fileStrerror;
  decltype(&zip_fopen_index) fopenIndex;
  decltype(&zip_fread) fread;
  decltype(&zip_get_error) getError;
  decltype(&zip_get_num_entries) getNumEntries;
  decltype(&zip_open_from_source) openFromSource;
  decltype(&zip_source_buffer_create) sourceBufferCreate;
  decltype(&zip_source_free) sourceFree;
  decltype(&zip_stat_index) statIndex;
  decltype(&zip_stat_init) statInit;
  decltype(&crc32_gzip_refl) crc32GzipRefl;
  decltype(&isal_inflate) inflate;
  decltype(&isal_inflate_init) inflateInit;
};

inline constexpr std::uint32_t kArchiveFunctionsLayout = 1;
inline constexpr char kArchiveFunctionsSymbol[] = "archive_table";

}  // namespace platform::deferred

// The table itself: defined in the archive companion, and linked in directly only by programs that
// link the libraries themselves (tests, fuzzers, benchmarks); others find it by its name.
extern "C" const platform::deferred::ArchiveFunctions archive_table;
