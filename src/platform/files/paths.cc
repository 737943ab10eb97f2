// Path helpers on POSIX calls. std::filesystem's lexically_normal keeps a trailing "/" and
// create_directories uses the mode 0777, so cleaning and creating are done here by hand.
#include "platform/files/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/base/system_error.h"

namespace platform::files {
namespace {

bool isSeparator(char c) {
  return c == '/';
}

// True when the element starting at `at` is exactly `name` ("." or "..").
bool elementIs(std::string_view path, std::size_t at, std::string_view name) {
  const std::size_t end = at + name.size();
  return path.substr(at, name.size()) == name && (end == path.size() || isSeparator(path[end]));
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without its last element and the separators before it; empty when there is none.
std::string_view parentOf(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1]))
    --end;
  while (end > 0 && !isSeparator(path[end - 1]))
    --end;
  while (end > 1 && isSeparator(path[end - 1]))
    --end;
  return path.substr(0, end);
}

}  // namespace

std::string clean(std::string_view path) {
  const bool rooted = !path.empty() && isSeparator(path[0]);
  std::string out;
  out.reserve(path.size());
  std::size_t read = 0;
  // Everything before `floor` is fixed: the root, or leading ".." elements that stay.
  std::size_t floor = 0;
  if (rooted) {
    out.push_back('/');
    read = 1;
    floor = 1;
  }
  while (read < path.size()) {
    if (isSeparator(path[read])) {
      ++read;
    } else if (elementIs(path, read, ".")) {
      read += 1;
    } else if (elementIs(path, read, "..")) {
      read += 2;
      if (out.size() > floor) {
        std::size_t keep = out.size() - 1;
        while (keep > floor && !isSeparator(out[keep]))
          --keep;
        out.resize(keep);
      } else if (!rooted) {
        if (!out.empty())
          out.push_back('/');
        out.append("..");
        floor = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1 : 0))
        out.push_back('/');
      while (read < path.size() && !isSeparator(path[read]))
        out.push_back(path[read++]);
    }
  }
  if (out.empty())
    return ".";
  return out;
}

std::string join(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty())
    return {};
  if (first.empty())
    return clean(second);
  if (second.empty())
    return clean(first);
  std::string joined(first);
  joined.push_back('/');
  joined.append(second);
  return clean(joined);
}

Expected<std::string, std::string> workingDirectory() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  if (error)
    return unexpected("getwd: " + error.message());
  return current.string();
}

std::string absoluteFrom(std::string_view path, std::string_view workingDir) {
  if (!path.empty() && isSeparator(path[0]))
    return clean(path);
  return join(workingDir, path);
}

Expected<Ok, std::string> createDirectories(std::string_view path) {
  const std::string target(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return Ok{};
    return unexpected(base::systemError("mkdir", path, ENOTDIR));
  }
  const std::string_view parent = parentOf(path);
  if (!parent.empty() && parent != path) {
    auto made = createDirectories(parent);
    if (!made)
      return made;
  }
  if (::mkdir(target.c_str(), 0755) != 0) {
    const int error = errno;
    // Someone else may have made it meanwhile, or the path ends in "/." and names a parent.
    if (isDirectory(target))
      return Ok{};
    return unexpected(base::systemError("mkdir", path, error));
  }
  return Ok{};
}

}  // namespace platform::files
