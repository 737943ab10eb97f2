// File-system paths: lexical cleaning and joining, absolute forms, the working directory and
// directory creation.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::files {

// The shortest lexically equivalent path: runs of "/" become one, "." elements go, ".." removes
// itself and the element before it (a relative path keeps its leading "..", a ".." right after
// the root goes), no trailing "/" except on the root, and the empty path becomes ".".
std::string clean(std::string_view path);

// `first` and `second` joined by one "/" and cleaned; an empty part is left out, and two empty
// parts give the empty text.
std::string join(std::string_view first, std::string_view second);

// The current working directory, or the system's description of why it cannot be determined.
Expected<std::string, std::string> workingDirectory();

// `path` cleaned, after joining a relative one to `workingDir`.
std::string absoluteFrom(std::string_view path, std::string_view workingDir);

// Creates `path` and every missing parent with the mode 0755 less the umask; an existing
// directory is accepted. Fails with "mkdir <element>: <reason>" for the element that could not
// be made (also when the path or one of its parents is not a directory, or `path` is empty).
Expected<Ok, std::string> createDirectories(std::string_view path);

}  // namespace platform::files
