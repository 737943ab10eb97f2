// Code loaded at run time: the directory of the running executable, and one symbol looked up in
// a shared object that nobody but root and the running user could have put there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.h"

struct stat;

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

// Why code in a file or directory with `status` may not run for the user `euid` whose own group
// is `egid`, or nothing when it may: it must belong to root or to that user, and no one else may
// write it ("owned by uid 1001, neither root nor the running user (uid 1000)", "writable by
// others", "writable by group 100, not the running user's own").
std::optional<std::string> untrustedReason(const struct stat& status, uid_t euid, gid_t egid);

// Loads the shared object `path` (lazy binding, its symbols kept to itself) and returns the
// address of its symbol `name`, once the object and the directory that holds it pass
// untrustedReason for the running user. The checks are made on the opened object and directory,
// and the very object checked is the one loaded, so that nothing can be swapped in between; a
// symbolic link as the object is refused. Fails with "<path>: <why>": the dynamic loader's
// message, "cannot open shared object file: <error>", or "refused: ..." with the reason (for the
// directory, "refused: its directory <directory> is ..."). The object stays loaded for the rest
// of the process.
Expected<void*, std::string> loadTrustedSymbol(const std::string& path, const std::string& name);

}  // namespace platform::base
