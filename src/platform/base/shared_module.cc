// Run-time loading through the dynamic loader. A program beside which another user could plant
// a file would otherwise run that user's code with the caller's rights, so an object is loaded
// only from a directory that no one else can write, and it is checked and loaded through one
// open descriptor (/proc/self/fd/N) rather than by its name twice.
#include "platform/base/shared_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/system_error.h"

namespace platform::base {
namespace {

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/')
    path += '/';
  path += name;
  return path;
}

std::string cannotOpen(const std::string& path, int errorNumber) {
  return path + ": cannot open shared object file: " + std::strerror(errorNumber);
}

// The loader names the object by the descriptor's path; the message names the file instead.
std::string loaderMessage(std::string_view descriptorPath, const std::string& path) {
  const char* message = dlerror();
  std::string text = message != nullptr ? message : "unknown dynamic loader error";
  if (const auto at = text.find(descriptorPath); at != std::string::npos)
    text.replace(at, descriptorPath.size(), path);
  return text;
}

enum class Entry { directory, object };

// Why the open directory or object `fd` may not be trusted, or nothing.
std::optional<std::string> refusal(int fd, Entry entry) {
  struct stat status {};
  if (fstat(fd, &status) != 0)
    return std::string(std::strerror(errno));
  if (entry == Entry::object && !S_ISREG(status.st_mode))
    return std::string("not a regular file");
  return untrustedReason(status, geteuid(), getegid());
}

// The object at `path`, open for reading once it and its directory passed the checks.
Expected<int, std::string> openTrusted(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return unexpected(cannotOpen(path, errno));
  if (auto reason = refusal(folder, Entry::directory)) {
    close(folder);
    return unexpected(path + ": refused: its directory " + directory + " is " + *reason);
  }
  // Not blocking: a fifo of that name is refused as not a regular file, not waited on.
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int openError = errno;
  close(folder);
  if (fd < 0 && openError == ELOOP)
    return unexpected(path + ": refused: a symbolic link");
  if (fd < 0)
    return unexpected(cannotOpen(path, openError));
  if (auto reason = refusal(fd, Entry::object)) {
    close(fd);
    return unexpected(path + ": refused: " + *reason);
  }
  return fd;
}

}  // namespace

Expected<std::string, std::string> executableDirectory() {
  std::string target(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
  if (length < 0)
    return unexpected(systemError("readlink", "/proc/self/exe", errno));
  // A path that fills the buffer may have been cut short: no directory is better than a wrong one.
  if (static_cast<std::size_t>(length) == target.size())
    return unexpected(std::string("readlink /proc/self/exe: path too long"));
  target.resize(static_cast<std::size_t>(length));
  const auto slash = target.rfind('/');
  if (slash == std::string::npos)
    return unexpected("readlink /proc/self/exe: not an absolute path: " + target);
  target.resize(slash == 0 ? 1 : slash);
  return target;
}

bool pathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

std::string companionPath(std::string_view executableDirectory, std::string_view relativeDirectory,
                          std::string_view fileName,
                          const std::function<bool(const std::string&)>& exists) {
  std::string beside = joinPath(executableDirectory, fileName);
  if (exists(beside))
    return beside;
  return joinPath(joinPath(executableDirectory, relativeDirectory), fileName);
}

std::optional<std::string> untrustedReason(const struct stat& status, uid_t euid, gid_t egid) {
  if (status.st_uid != 0 && status.st_uid != euid)
    return "owned by uid " + std::to_string(status.st_uid) +
           ", neither root nor the running user (uid " + std::to_string(euid) + ")";
  if ((status.st_mode & S_IWOTH) != 0)
    return std::string("writable by others");
  // A umask of 002 gives the user's own group write access to what the user installs.
  if ((status.st_mode & S_IWGRP) != 0 && status.st_gid != egid)
    return "writable by group " + std::to_string(status.st_gid) + ", not the running user's own";
  return std::nullopt;
}

Expected<void*, std::string> loadTrustedSymbol(const std::string& path, const std::string& name) {
  auto fd = openTrusted(path);
  if (!fd)
    return unexpected(std::move(fd).error());
  // The descriptor stays open as long as the object stays loaded: the loader knows the object by
  // the descriptor's path, and a later object opened under the same number would be taken for it.
  const std::string descriptorPath = "/proc/self/fd/" + std::to_string(*fd);
  void* handle = dlopen(descriptorPath.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    std::string message = loaderMessage(descriptorPath, path);
    close(*fd);
    return unexpected(std::move(message));
  }
  dlerror();  // a null symbol is told from a missing one only by dlerror
  void* symbol = dlsym(handle, name.c_str());
  if (symbol == nullptr)
    return unexpected(loaderMessage(descriptorPath, path));
  return symbol;
}

}  // namespace platform::base
