// A file written whole and then put in place, so that a failed write never destroys what the
// path held before.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/files/temporary_file.h"

namespace platform::files {

// The bytes go to a temporary file beside the target (a TemporaryFile, so a terminating signal
// removes it); commit() makes them durable and renames the temporary file over the target. Until
// then the target keeps its old content, and an output file dropped without commit() removes its
// temporary file. A symbolic link at the target is replaced, never followed. A device, pipe or
// socket at the target has no content to lose and is written in place, as a plain open would.
class OutputFile {
 public:
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Prepares to replace `path`. The temporary file is created with `mode` less the umask; an
  // existing regular file passes its own permission bits, and where this process may, its owner
  // and group, on at commit(). Fails, before anything
  // is written, where opening `path` for writing would: "open <path>: <reason>" for a
  // directory, a file this process may not write, a missing or unwritable directory.
  static Expected<OutputFile, std::string> create(std::string_view path, mode_t mode);

  // Writes all of `bytes`, and every 8 MiB starts writing the new ones back to the disk, so that
  // commit() has little left to wait for. Fails with "write <path>: <reason>", a failed
  // write-back included.
  Expected<Ok, std::string> write(std::string_view bytes);

  // Flushes the content to the disk, puts it at the path and flushes the directory. Fails with
  // "write <path>: <reason>" or "rename <path>: <reason>", and the path then keeps what it held.
  Expected<Ok, std::string> commit();

  // Drops an uncommitted file: its temporary file is removed. The destructor does the same.
  void discard();

 private:
  // What the file being replaced hands on to its successor.
  struct Replaced {
    mode_t mode;
    uid_t owner;
    gid_t group;
  };

  OutputFile(int fd, std::string path, std::optional<TemporaryFile> temporary,
             std::optional<Replaced> replaced)
      : fd_(fd), path_(std::move(path)), temporary_(std::move(temporary)), replaced_(replaced) {}

  int startWriteBack();

  int fd_ = -1;
  std::string path_;
  std::optional<TemporaryFile> temporary_;  // none: written in place
  std::optional<Replaced> replaced_;
  off_t written_ = 0;
  off_t writtenBack_ = 0;  // where the write-back started last stops
  bool writeBack_ = true;  // false where the file system cannot start one
};

}  // namespace platform::files
