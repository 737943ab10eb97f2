// libzip's and ISA-L's functions as the program calls them, answered by the libraries
// themselves once the archive companion module is loaded at the first call: only a run that
// reads an archive maps them.
#include <cstdlib>

#include "platform/deferred/archive_functions.h"
#include "platform/deferred/companion.h"

namespace platform::deferred {
namespace {

Companion<ArchiveFunctions>& companion() {
  static Companion<ArchiveFunctions> archive(ARCHIVE_COMPANION_FILE, kArchiveFunctionsSymbol);
  return archive;
}

// Every use of the libraries starts with an error record and a source over the archive's bytes;
// those two calls fail the way libzip does when the companion cannot be loaded, and the error
// record then tells the loader's message.
const ArchiveFunctions* tryLoaded() {
  return companion().table();
}

// The other functions only ever run on what the loaded libraries made: a source, an archive,
// an entry's file or the inflater of an opened entry.
const ArchiveFunctions& loaded() {
  const ArchiveFunctions* functions = tryLoaded();
  if (functions == nullptr)
    std::abort();
  return *functions;
}

}  // namespace
}  // namespace platform::deferred

using platform::deferred::loaded;
using platform::deferred::tryLoaded;

void zip_error_init(zip_error_t* error) {
  if (const auto* functions = tryLoaded()) {
    functions->errorInit(error);
    return;
  }
  error->zip_err = ZIP_ER_OK;
  error->sys_err = 0;
  error->str = nullptr;
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t length, int freeWhenDone,
                                       zip_error_t* error) {
  if (const auto* functions = tryLoaded())
    return functions->sourceBufferCreate(data, length, freeWhenDone, error);
  if (error != nullptr)
    error->zip_err = ZIP_ER_INTERNAL;
  return nullptr;
}

const char* zip_error_strerror(zip_error_t* error) {
  if (const auto* functions = tryLoaded())
    return functions->errorStrerror(error);
  return platform::deferred::companion().failure().c_str();
}

void zip_error_fini(zip_error_t* error) {
  if (const auto* functions = tryLoaded())
    functions->errorFini(error);
}

void zip_source_free(zip_source_t* source) {
  loaded().sourceFree(source);
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error) {
  return loaded().openFromSource(source, flags, error);
}

void zip_discard(zip_t* archive) {
  loaded().discard(archive);
}

zip_error_t* zip_get_error(zip_t* archive) {
  return loaded().getError(archive);
}

zip_int64_t zip_get_num_entries(zip_t* archive, zip_flags_t flags) {
  return loaded().getNumEntries(archive, flags);
}

void zip_stat_init(zip_stat_t* stat) {
  loaded().statInit(stat);
}

int zip_stat_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* stat) {
  return loaded().statIndex(archive, index, flags, stat);
}

zip_file_t* zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
  return loaded().fopenIndex(archive, index, flags);
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t length) {
  return loaded().fread(file, buffer, length);
}

const char* zip_file_strerror(zip_file_t* file) {
  return loaded().fileStrerror(file);
}

int zip_fclose(zip_file_t* file) {
  return loaded().fclose(file);
}

uint32_t crc32_gzip_refl(uint32_t init_crc, const unsigned char* buf, uint64_t len) {
  return loaded().crc32GzipRefl(init_crc, buf, len);
}

void isal_inflate_init(inflate_state* state) {
  loaded().inflateInit(state);
}

int isal_inflate(inflate_state* state) {
  return loaded().inflate(state);
}
