// Where the program's ICU functions come from: the Unicode companion module, loaded by the first
// call that needs them, or a table linked into the program itself.
#pragma once

#include <string>

#include "platform/base/expected.h"
#include "platform/deferred/module_table.h"
#include "platform/deferred/unicode_functions.h"

namespace platform::deferred {

// The process's ICU table: the companion module's, loaded at the first call and kept, unless a
// source was chosen with useUnicodeSource. Fails with "load <module file>: <path>: <why>" (see
// loadModuleTable), which a run shows as its failure.
Expected<const UnicodeFunctions*, std::string> unicodeFunctions();

// Makes `source` answer unicodeFunctions for the rest of the process, or until the next choice,
// and returns the source it replaces. Programs that link ICU themselves choose their own table
// before anything asks for it.
TableSource<UnicodeFunctions> useUnicodeSource(TableSource<UnicodeFunctions> source);

}  // namespace platform::deferred
