// Unbuffered writes to the standard streams.
#include "output/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/descriptor.h"
#include "platform/text/terminal_escape.h"

namespace norvane {

namespace {

// The terminal's width in columns; 0 when it does not say.
unsigned terminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

std::string statusRedraw(std::string_view line, unsigned columns) {
  if (columns > 0 && line.size() >= columns)
    line = line.substr(0, columns - 1);
  std::string text = "\r";
  text += line;
  text += "\x1b[K";
  return text;
}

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

bool FdConsole::errIsTerminal() const {
  return errIsTerminal_;
}

// Escaped text goes out in pieces: a large answer body is never held a second time.
void FdConsole::write(int fd, std::string_view text, bool escaped) {
  eraseStatus();
  int error = 0;
  if (escaped && text::needsTerminalEscape(text))
    text::escapeForTerminal(text, [fd, &error](std::string_view piece) {
      error = base::writeAll(fd, piece);
      return error == 0;
    });
  else
    error = base::writeAll(fd, text);
  if (error == 0)
    return;
  // The failure line may itself fail to reach standard error; that must not loop.
  if (failing_)
    exitProcess(1);
  failing_ = true;
  exitOnWriteFailure(*this, fd == STDOUT_FILENO ? StandardStream::output : StandardStream::error,
                     error);
}

void FdConsole::status(std::string_view line) {
  if (line.empty()) {
    eraseStatus();
    return;
  }
  base::writeAll(STDERR_FILENO, statusRedraw(line, terminalColumns(STDERR_FILENO)));
  statusShown_ = true;
}

// The erasing is best effort: a standard error that cannot be written is reported by the write
// that follows.
void FdConsole::eraseStatus() {
  if (!statusShown_)
    return;
  base::writeAll(STDERR_FILENO, kStatusErase);
  statusShown_ = false;
}

}  // namespace norvane
