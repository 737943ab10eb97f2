// Output files on open(2), fdatasync(2) and rename(2). The temporary file is opened with the
// final mode, so the umask and a directory's default ACL apply as to any new file, and a private
// key is never readable by others, not even for a moment.
#include "platform/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/descriptor.h"
#include "platform/base/system_error.h"

namespace platform::files {
namespace {

// Write-back of what is written starts in steps of this size, so the disk works while the data
// arrives and the flush before the rename waits only for what it has not caught up with: at a
// network's pace little more than the last step, where it used to wait for the whole file.
constexpr off_t kWriteBackStep = off_t{8} << 20;

// The directory part of `path` ("." for a bare name, "/" for a name in the root).
std::string_view directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

// Fsyncs the directory holding `path`, so that the rename outlives a crash. Best effort: the
// file is in place already, and some file systems refuse to sync a directory.
void syncDirectoryOf(std::string_view path) {
  const std::string directory(directoryOf(path));
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      replaced_(other.replaced_),
      written_(other.written_),
      writtenBack_(other.writtenBack_),
      writeBack_(other.writeBack_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    replaced_ = other.replaced_;
    written_ = other.written_;
    writtenBack_ = other.writtenBack_;
    writeBack_ = other.writeBack_;
  }
  return *this;
}

OutputFile::~OutputFile() {
  discard();
}

Expected<OutputFile, std::string> OutputFile::create(std::string_view path, mode_t mode) {
  std::string name(path);
  auto failed = [&](int error) { return unexpected(base::systemError("open", path, error)); };
  // A name from the network may hold a NUL byte, which would silently cut the C string short.
  if (name.find('\0') != std::string::npos)
    return failed(EINVAL);

  // The target is judged as opening it for writing would judge it, so the same names fail
  // with the same words, and before any byte is copied.
  std::optional<Replaced> replaced;
  struct stat present {};
  if (::lstat(name.c_str(), &present) == 0) {
    if (S_ISDIR(present.st_mode))
      return failed(EISDIR);
    if (S_ISREG(present.st_mode)) {
      if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno);
      replaced = Replaced{present.st_mode & 0777, present.st_uid, present.st_gid};
    } else if (!S_ISLNK(present.st_mode)) {
      const int fd = ::open(name.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
      if (fd < 0)
        return failed(errno);
      return OutputFile(fd, std::move(name), std::nullopt, std::nullopt);
    }
  } else if (errno != ENOENT) {
    return failed(errno);
  }

  auto temporary = TemporaryFile::create(directoryOf(name), mode);
  if (!temporary)
    return failed(temporary.error());
  const int fd = temporary->descriptor();
  return OutputFile(fd, std::move(name), std::move(*temporary), replaced);
}

Expected<Ok, std::string> OutputFile::write(std::string_view bytes) {
  if (const int error = base::writeAll(fd_, bytes); error != 0)
    return unexpected(base::systemError("write", path_, error));
  written_ += static_cast<off_t>(bytes.size());
  if (temporary_ && writeBack_ && written_ - writtenBack_ >= kWriteBackStep) {
    if (const int error = startWriteBack(); error != 0)
      return unexpected(base::systemError("write", path_, error));
  }
  return Ok{};
}

// Returns 0 once write-back of the bytes since the last step has started, or where the file
// system offers no such start (commit() then flushes everything), else the error number.
int OutputFile::startWriteBack() {
  if (::sync_file_range(fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE) == 0) {
    writtenBack_ = written_;
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE || errno == EOPNOTSUPP) {
    writeBack_ = false;
    return 0;
  }
  return errno;
}

Expected<Ok, std::string> OutputFile::commit() {
  if (fd_ < 0)
    return unexpected(base::systemError("write", path_, EBADF));
  if (!temporary_) {
    ::close(std::exchange(fd_, -1));
    return Ok{};
  }
  auto failed = [&](std::string_view operation, int error) {
    discard();
    return unexpected(base::systemError(operation, path_, error));
  };
  if (replaced_) {
    // Only root may give a file away; anyone else keeps it, as when a file of theirs is
    // replaced, so a refusal is no failure.
    if (::fchown(fd_, replaced_->owner, replaced_->group) != 0 && errno != EPERM)
      return failed("write", errno);
    if (::fchmod(fd_, replaced_->mode) != 0)
      return failed("write", errno);
  }
  // Without the flush a crash soon after the rename could leave an empty file in place of
  // both the old content and the new. The data and the size are all a new file needs; a
  // replaced one has had its owner and mode changed, and they must last too.
  if ((replaced_ ? ::fsync(fd_) : ::fdatasync(fd_)) != 0)
    return failed("write", errno);
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
    return failed("write", errno);
  const int renamed = temporary_->renameTo(path_.c_str());
  temporary_.reset();
  if (renamed != 0)
    return failed("rename", renamed);
  syncDirectoryOf(path_);
  return Ok{};
}

void OutputFile::discard() {
  if (fd_ >= 0)
    ::close(std::exchange(fd_, -1));
  temporary_.reset();
}

}  // namespace platform::files
