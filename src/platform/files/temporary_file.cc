// Temporary files on openat(2), renameat(2) and unlinkat(2), recorded in a fixed table for the
// signal handler. A handler may only make async-signal-safe calls, so all it needs is there
// before any signal: per file, the descriptor of its directory and its name, which is short
// (".tmp-" and eight letters), so it fits any directory that fits the target.
#include "platform/files/temporary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace platform::files {
namespace {

constexpr int kNameAttempts = 100;
constexpr std::size_t kSlots = 16;
constexpr char kPrefix[] = ".tmp-";
constexpr std::size_t kRandomLetters = 8;
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
  int directory = -1;                                        // -1: free
  std::array<char, sizeof kPrefix + kRandomLetters> name{};  // NUL-terminated
};

// The table and what the handlers replaced. Changed only inside an Update; the handler reads the
// table only when no update runs.
std::array<Slot, kSlots> slots;
std::size_t held = 0;
std::array<struct sigaction, kEndingSignals.size()> replaced{};
std::array<bool, kEndingSignals.size()> installed{};

// A handler first sets `ending`, then waits out an update in progress; an update that begins
// later sees `ending` and leaves the table alone. Both sides use sequentially consistent
// operations, so at least one of them sees the other's flag.
std::atomic<bool> updating{false};
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals)
    sigaddset(&set, signal);
  return set;
}

void removeAllAndEnd(int signal) {
  ending.store(true);
  while (updating.load()) {
  }
  for (const Slot& slot : slots)
    if (slot.directory >= 0)
      ::unlinkat(slot.directory, slot.name.data(), 0);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

// Holds the table for one change. The ending signals stay blocked on this thread meanwhile, so
// its own handler cannot wait on it; a handler on another thread waits until it is over.
class Update {
 public:
  Update() {
    const sigset_t blocked = endingSignals();
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
    while (updating.exchange(true)) {
    }
    if (ending.load()) {
      // A handler on another thread is removing the files; it ends the process shortly.
      updating.store(false);
      for (;;)
        ::pause();
    }
  }
  ~Update() {
    updating.store(false);
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

 private:
  sigset_t saved_{};
};

// Replaces the default action of each ending signal; one that is ignored stays ignored (nohup,
// a background job of a shell), and one that has a handler keeps it.
void installHandlers() {
  struct sigaction ours {};
  ours.sa_handler = removeAllAndEnd;
  ours.sa_mask = endingSignals();
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction current {};
    ::sigaction(kEndingSignals[i], nullptr, &current);
    installed[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (installed[i])
      ::sigaction(kEndingSignals[i], &ours, &replaced[i]);
  }
}

void restoreHandlers() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
    if (std::exchange(installed[i], false))
      ::sigaction(kEndingSignals[i], &replaced[i], nullptr);
}

// ".tmp-" and eight random letters into `name`.
void chooseName(std::array<char, sizeof kPrefix + kRandomLetters>& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[kRandomLetters] = {};
  if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
    // getrandom only fails before the kernel's pool is ready; O_EXCL still keeps names apart.
    static unsigned counter = 0;
    const auto mixed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
    for (std::size_t i = 0; i < sizeof noise; ++i)
      noise[i] = static_cast<unsigned char>(mixed >> (i * 4));
  }
  auto out = std::copy(kPrefix, kPrefix + sizeof kPrefix - 1, name.begin());
  for (unsigned char byte : noise)
    *out++ = kLetters[byte % (sizeof kLetters - 1)];
  *out = '\0';
}

// Forgets a file that is renamed or removed; the last one gives the signals back.
void release(int slot) {
  Update update;
  ::close(std::exchange(slots[slot].directory, -1));
  if (--held == 0)
    restoreHandlers();
}

}  // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)), fd_(std::exchange(other.fd_, -1)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    remove();
    slot_ = std::exchange(other.slot_, -1);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TemporaryFile::~TemporaryFile() {
  remove();
}

Expected<TemporaryFile, int> TemporaryFile::create(std::string_view directory, mode_t mode) {
  const std::string where = directory.empty() ? "." : std::string(directory);
  const int directoryFd = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd < 0)
    return unexpected(errno);
  Update update;
  auto slot = std::find_if(slots.begin(), slots.end(),
                           [](const Slot& candidate) { return candidate.directory < 0; });
  int error = EMFILE;
  if (slot != slots.end()) {
    // The handlers come first: a signal between the file's creation and theirs would leave it.
    if (held == 0)
      installHandlers();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      chooseName(slot->name);
      const int fd = ::openat(directoryFd, slot->name.data(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        slot->directory = directoryFd;
        ++held;
        return TemporaryFile(static_cast<int>(slot - slots.begin()), fd);
      }
      error = errno;
      if (error != EEXIST)
        break;
    }
    if (held == 0)
      restoreHandlers();
  }
  ::close(directoryFd);
  return unexpected(error);
}

int TemporaryFile::renameTo(const char* target) {
  if (slot_ < 0)
    return EBADF;
  const Slot& slot = slots[slot_];
  int error = 0;
  if (::renameat(slot.directory, slot.name.data(), AT_FDCWD, target) != 0) {
    error = errno;
    ::unlinkat(slot.directory, slot.name.data(), 0);
  }
  release(std::exchange(slot_, -1));
  return error;
}

void TemporaryFile::remove() {
  if (slot_ < 0)
    return;
  ::unlinkat(slots[slot_].directory, slots[slot_].name.data(), 0);
  release(std::exchange(slot_, -1));
}

}  // namespace platform::files
