#include "platform/files/temporary_file.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/output_file.h"
#include "support/scratch_directory.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;
using norvane::testing::ScratchDirectory;

class TemporaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(scratch_.at("kept.txt")) << "kept";
    fs::permissions(scratch_.at("kept.txt"), fs::perms(0640));
  }
  std::string root() const { return scratch_.root().string(); }
  void expectOnlyKeptFile() const {
    EXPECT_EQ(scratch_.names(), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(ScratchDirectory::contents(scratch_.at("kept.txt")), "kept");
    EXPECT_EQ(ScratchDirectory::modeOf(scratch_.at("kept.txt")), 0640u);
  }

  ScratchDirectory scratch_{"norvane-temporary-"};
};

// ThreadSanitizer holds a signal sent to one thread with pthread_kill for that thread's next
// call into it, and a thread waiting in pause() may never make one: that case waits forever.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
constexpr bool kThreadSanitizer = __has_feature(thread_sanitizer);
#else
constexpr bool kThreadSanitizer = false;
#endif

// Two files being written, one of them replacing a file; the signal arrives on the writing
// thread or on another one.
[[noreturn]] void writeThenReceive(const std::string& root, int signal, bool otherThread) {
  auto replacing = OutputFile::create(root + "/kept.txt", 0600);
  auto fresh = TemporaryFile::create(root, 0600);
  if (!replacing || !fresh || !replacing->write("half of the new content"))
    std::_Exit(3);
  if (otherThread) {
    std::thread idle([] {
      for (;;)
        ::pause();
    });
    ::pthread_kill(idle.native_handle(), signal);
    idle.join();
  }
  ::raise(signal);
  std::_Exit(4);
}

TEST_F(TemporaryFileTest, AnEndingSignalRemovesEveryTemporaryFileAndEndsTheProcess) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool otherThread : {false, true}) {
      if (otherThread && kThreadSanitizer)
        continue;
      SCOPED_TRACE(std::string(::strsignal(signal)) + (otherThread ? ", other thread" : ""));
      EXPECT_EXIT(writeThenReceive(root(), signal, otherThread), ::testing::KilledBySignal(signal),
                  "");
      expectOnlyKeptFile();
    }
  }
}

// Files made and dropped without pause on one thread, while the signal, sent from outside at
// some moment, lands on another: whatever the moment, nothing is left behind.
[[noreturn]] void churnUntilSignalled(const std::string& root) {
  std::thread idle([] {
    for (;;)
      ::pause();
  });
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);  // so the signal goes to the idle thread
  for (;;) {
    auto first = TemporaryFile::create(root, 0600);
    auto second = TemporaryFile::create(root, 0600);
    if (first)
      ::close(first->descriptor());
    if (second) {
      ::close(second->descriptor());
      second->renameTo((root + "/renamed.txt").c_str());
    }
  }
}

TEST_F(TemporaryFileTest, ASignalRacingChangesToTheTableLeavesNothingBehind) {
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      churnUntilSignalled(root());
    ::usleep(static_cast<useconds_t>(500 + round * 97 % 2000));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    std::vector<std::string> left = scratch_.names();
    std::erase(left, "renamed.txt");
    ASSERT_EQ(left, std::vector<std::string>{"kept.txt"}) << "round " << round;
  }
}

// The handlers are there only while a temporary file is, and an ignored signal stays ignored,
// as a run started under nohup expects.
TEST_F(TemporaryFileTest, TheSignalsAreLeftAsTheyWereOnceNoTemporaryFileIsLeft) {
  auto disposition = [](int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
  };
  const auto hangUp = ::signal(SIGHUP, SIG_IGN);
  {
    auto first = TemporaryFile::create(root(), 0600);
    auto second = TemporaryFile::create(root(), 0600);
    ASSERT_TRUE(first && second);
    EXPECT_NE(disposition(SIGTERM), SIG_DFL);
    EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
    ::raise(SIGHUP);
    ::close(first->descriptor());
    EXPECT_EQ(first->renameTo(scratch_.at("renamed.txt").c_str()), 0);
    EXPECT_NE(disposition(SIGINT), SIG_DFL);
    ::close(second->descriptor());
  }
  EXPECT_EQ(disposition(SIGINT), SIG_DFL);
  EXPECT_EQ(disposition(SIGTERM), SIG_DFL);
  EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
  ::signal(SIGHUP, hangUp);
  EXPECT_EQ(scratch_.names(), (std::vector<std::string>{"kept.txt", "renamed.txt"}));
}

// The handler can remove only what its fixed table holds: past that, no file is made.
TEST_F(TemporaryFileTest, RefusesMoreFilesThanTheSignalHandlerCanRemove) {
  std::vector<TemporaryFile> held;
  for (;;) {
    auto file = TemporaryFile::create(root(), 0600);
    if (!file) {
      EXPECT_EQ(file.error(), EMFILE);
      break;
    }
    ::close(file->descriptor());
    held.push_back(std::move(*file));
  }
  EXPECT_EQ(held.size() + 1, scratch_.names().size());
  held.pop_back();
  auto again = TemporaryFile::create(root(), 0600);
  ASSERT_TRUE(again);
  ::close(again->descriptor());
  held.clear();
  again->remove();
  EXPECT_EQ(scratch_.names(), std::vector<std::string>{"kept.txt"});
}

}  // namespace
}  // namespace platform::files
