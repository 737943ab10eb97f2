// Run-time loading through the dynamic loader (dlopen and dlsym).
#include "platform/base/shared_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::string loaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? std::string(message) : std::string("unknown dynamic loader error");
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

Expected<void*, std::string> loadSharedSymbol(const std::string& path, const std::string& name) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr)
    return unexpected(loaderMessage());
  dlerror();  // a null symbol is told from a missing one only by dlerror
  void* symbol = dlsym(handle, name.c_str());
  if (symbol == nullptr)
    return unexpected(loaderMessage());
  return symbol;
}

}  // namespace platform::base
