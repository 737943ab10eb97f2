// Where the program's libzip and ISA-L functions come from: the archive companion module, loaded
// by the first call that needs them, or a table linked into the program itself.
#pragma once

#include <string>

#include "platform/base/expected.h"
#include "platform/deferred/archive_functions.h"
#include "platform/deferred/module_table.h"

namespace platform::deferred {

// The process's archive table: the companion module's, loaded at the first call and kept,
// unless a source was chosen with useArchiveSource. Fails with "<path>: <why>" (see
// loadModuleTable).
Expected<const ArchiveFunctions*, std::string> archiveFunctions();

// Makes `source` answer archiveFunctions for the rest of the process, or until the next choice,
// and returns the source it replaces. Programs that link libzip and ISA-L themselves choose their
// own table before anything asks.
TableSource<ArchiveFunctions> useArchiveSource(TableSource<ArchiveFunctions> source);

}  // namespace platform::deferred
