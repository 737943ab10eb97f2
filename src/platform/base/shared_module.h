// Code loaded at run time: the directory of the running executable, and one function looked up
// in a shared object.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::base {

// The directory that holds the running executable, as the kernel names it (/proc/self/exe:
// symbolic links resolved, never taken from argv[0], PATH or the environment). Fails with a
// description when the link cannot be read.
Expected<std::string, std::string> executableDirectory();

// True when `path` names an existing file system entry.
bool pathExists(const std::string& path);

// Where a shared object installed with the program is: `fileName` beside the executable in
// `executableDirectory` when `exists` says a file there has that name (a build tree), else
// under `relativeDirectory` (e.g. "../lib/tool") relative to it (an installed layout).
std::string companionPath(std::string_view executableDirectory, std::string_view relativeDirectory,
                          std::string_view fileName,
                          const std::function<bool(const std::string&)>& exists);

// Loads the shared object at `path` (lazy binding, its symbols kept to itself) and returns the
// address of its symbol `name`; fails with the dynamic loader's own message. The object stays
// loaded for the rest of the process.
Expected<void*, std::string> loadSharedSymbol(const std::string& path, const std::string& name);

}  // namespace platform::base
