// Output files on open(2) and write(2), so the permission bits of a new file are set as it is
// created rather than changed afterwards.
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/descriptor.h"
#include "platform/base/system_error.h"

namespace platform::files {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OutputFile::~OutputFile() {
  close();
}

Expected<OutputFile, std::string> OutputFile::create(std::string_view path, mode_t mode) {
  std::string name(path);
  // A name from the network may hold a NUL byte, which would silently cut the C string short.
  if (name.find('\0') != std::string::npos)
    return unexpected(base::systemError("open", path, EINVAL));
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0)
    return unexpected(base::systemError("open", path, errno));
  return OutputFile(fd, std::move(name));
}

Expected<Ok, std::string> OutputFile::write(std::string_view bytes) {
  if (const int error = base::writeAll(fd_, bytes); error != 0)
    return unexpected(base::systemError("write", path_, error));
  return Ok{};
}

void OutputFile::close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

}  // namespace platform::files
