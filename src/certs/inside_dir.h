// The containment test that keeps extracted entries inside the output directory.
#pragma once

#include <optional>
#include <string_view>

namespace norvane {

// True when `path` lies strictly inside `dir`: both made absolute against the working directory
// and cleaned, and the path's form starting with the directory's form and one "/" (the root
// being its own prefix), byte for byte. The directory is not inside itself. False when a
// relative path or directory needs the working directory and it cannot be determined.
bool isInsideDir(std::string_view path, std::string_view dir);

// The same test against `workingDir` instead of the process's; nothing stands for a working
// directory that cannot be determined.
bool isInsideDir(std::string_view path, std::string_view dir,
                 const std::optional<std::string_view>& workingDir);

}  // namespace norvane
