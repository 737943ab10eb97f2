// The containment test is lexical: the archive can only create regular files, never the links
// or directories that a lexical test would miss.
#include "certs/inside_dir.h"

#include <string>

#include "norvane.h"
#include "platform/files/paths.h"

namespace norvane {
namespace {

std::optional<std::string> absoluteForm(std::string_view path,
                                        const std::optional<std::string_view>& workingDir) {
  if (!path.empty() && path[0] == '/')
    return files::clean(path);
  if (!workingDir)
    return std::nullopt;
  return files::absoluteFrom(path, *workingDir);
}

}  // namespace

bool isInsideDir(std::string_view path, std::string_view dir,
                 const std::optional<std::string_view>& workingDir) {
  const auto absolutePath = absoluteForm(path, workingDir);
  const auto absoluteDir = absoluteForm(dir, workingDir);
  if (!absolutePath || !absoluteDir)
    return false;
  std::string prefix = *absoluteDir;
  if (prefix.back() != '/')
    prefix.push_back('/');
  return absolutePath->starts_with(prefix);
}

bool isInsideDir(std::string_view path, std::string_view dir) {
  const auto workingDir = files::workingDirectory();
  if (!workingDir)
    return isInsideDir(path, dir, std::nullopt);
  return isInsideDir(path, dir, std::string_view(*workingDir));
}

}  // namespace norvane
