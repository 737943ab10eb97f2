// The archive companion module's table: the module links libzip and ISA-L, so that the package
// depends on them and the loader finds them the usual way. Programs that link both themselves
// (the tests) use the same table directly.
#include "build_identity.h"
#include "platform/deferred/archive_functions.h"

extern "C" __attribute__((visibility("default")))
const platform::deferred::ArchiveFunctions archive_table = {
    .stamp = {platform::deferred::kStampMagic, platform::deferred::kArchiveFunctionsLayout,
              BUILD_IDENTITY},
    .discard = &zip_discard,
    .errorFini = &zip_error_fini,
    .errorInit = &zip_error_init,
    .errorStrerror = &zip_error_strerror,
    .fclose = &zip_fclose,
    .fileStrerror = &zip_file_strerror,
    .fopenIndex = &zip_fopen_index,
    .fread = &zip_fread,
    .getError = &zip_get_error,
    .getNumEntries = &zip_get_num_entries,
    .openFromSource = &zip_open_from_source,
    .sourceBufferCreate = &zip_source_buffer_create,
    .sourceFree = &zip_source_free,
    .statIndex = &zip_stat_index,
    .statInit = &zip_stat_init,
    .crc32GzipRefl = &crc32_gzip_refl,
    .inflate = &isal_inflate,
    .inflateInit = &isal_inflate_init,
};
