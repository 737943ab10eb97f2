// Unbuffered writes to the standard streams.
#include "output/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "norvane.h"
#include "platform/base/descriptor.h"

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

// A failed write to a standard stream has nowhere to be reported; the run goes on. The lock
// keeps a status line from being drawn between erasing it and writing.
void FdConsole::out(std::string_view text) {
  const std::lock_guard lock(mutex_);
  eraseStatus();
  base::writeAll(STDOUT_FILENO, text);
}

void FdConsole::err(std::string_view text) {
  const std::lock_guard lock(mutex_);
  eraseStatus();
  base::writeAll(STDERR_FILENO, text);
}

bool FdConsole::errIsTerminal() const {
  return isatty(STDERR_FILENO) == 1;
}

void FdConsole::status(std::string_view line) {
  if (line.empty()) {
    const std::lock_guard lock(mutex_);
    eraseStatus();
    return;
  }
  // A redraw never waits for a write in progress (standard output may be a slow pipe): it is
  // skipped, and the next one catches up.
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  base::writeAll(STDERR_FILENO, statusRedraw(line, terminalColumns(STDERR_FILENO)));
  statusShown_ = true;
}

void FdConsole::eraseStatus() {
  if (!statusShown_)
    return;
  base::writeAll(STDERR_FILENO, kStatusErase);
  statusShown_ = false;
}

}  // namespace norvane
