// A file under a random name beside its target, removed when a terminating signal ends the
// process, so that an interrupted run leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "platform/base/expected.h"

namespace platform::files {

// While any temporary file exists, SIGINT, SIGTERM and SIGHUP (those whose default action is in
// force) first remove every temporary file the process still holds, then end the process as the
// signal itself would have, with no message. Once the last one is renamed or removed, their
// dispositions are what they were before. The handler may run on any thread.
class TemporaryFile {
 public:
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Creates a new file, open for reading and writing, with `mode` less the umask, in
  // `directory` (the empty text: the working directory) under a name no file had. Fails with
  // the error number of opening the directory or the file; EMFILE when the process holds as
  // many temporary files as it can remove on a signal.
  static Expected<TemporaryFile, int> create(std::string_view directory, mode_t mode);

  // The descriptor opened by create(); the caller closes it.
  int descriptor() const { return fd_; }

  // Renames the file to `target`; afterwards no signal removes it. Returns 0, else the error
  // number of rename(2), and the file is then removed.
  int renameTo(const char* target);

  // Removes the file, unless it was renamed already. The destructor does the same.
  void remove();

 private:
  TemporaryFile(int slot, int fd) : slot_(slot), fd_(fd) {}

  int slot_ = -1;  // in the table the signal handler reads; -1: nothing to remove
  int fd_ = -1;
};

}  // namespace platform::files
