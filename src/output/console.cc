// Unbuffered writes to the standard streams.
#include "output/console.h"

#include <unistd.h>

#include "norvane.h"
#include "platform/base/descriptor.h"

namespace norvane {

// A failed write to a standard stream has nowhere to be reported; the run goes on.
void FdConsole::out(std::string_view text) {
  base::writeAll(STDOUT_FILENO, text);
}
void FdConsole::err(std::string_view text) {
  base::writeAll(STDERR_FILENO, text);
}

}  // namespace norvane
