// Unbuffered writes to the standard streams.
#include "output/console.h"

#include <unistd.h>

#include <cerrno>

namespace norvane {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void FdConsole::out(std::string_view text) {
  writeAll(STDOUT_FILENO, text);
}
void FdConsole::err(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

}  // namespace norvane
