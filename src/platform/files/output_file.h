// A file written from the start: created when missing, truncated when present.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::files {

class OutputFile {
 public:
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens `path` for reading and writing, truncating an existing file (which keeps its own
  // permission bits) or creating one with `mode` less the umask. Fails with
  // "open <path>: <reason>".
  static Expected<OutputFile, std::string> create(std::string_view path, mode_t mode);

  // Writes all of `bytes`; fails with "write <path>: <reason>" and leaves what was written.
  Expected<Ok, std::string> write(std::string_view bytes);

  // Closes the file; a failure to close is ignored, as nothing more can be done about it.
  void close();

 private:
  OutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform::files
