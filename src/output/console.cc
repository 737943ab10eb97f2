// Unbuffered writes to the standard streams.
#include "output/console.h"

#include <unistd.h>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/descriptor.h"
#include "platform/text/terminal_escape.h"

namespace norvane {

FdConsole::FdConsole()
    : outIsTerminal_(::isatty(STDOUT_FILENO) == 1), errIsTerminal_(::isatty(STDERR_FILENO) == 1) {}

void FdConsole::out(std::string_view text) {
  write(STDOUT_FILENO, text, false);
}
void FdConsole::outPlain(std::string_view text) {
  write(STDOUT_FILENO, text, outIsTerminal_);
}
void FdConsole::err(std::string_view text) {
  write(STDERR_FILENO, text, errIsTerminal_);
}

void FdConsole::write(int fd, std::string_view text, bool escaped) {
  const int error = escaped && text::needsTerminalEscape(text)
                        ? base::writeAll(fd, text::escapeForTerminal(text))
                        : base::writeAll(fd, text);
  if (error == 0)
    return;
  // The failure line may itself fail to reach standard error; that must not loop.
  if (failing_.exchange(true))
    exitProcess(1);
  exitOnWriteFailure(*this, fd == STDOUT_FILENO ? StandardStream::output : StandardStream::error,
                     error);
}

}  // namespace norvane
