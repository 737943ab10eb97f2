#include "platform/base/descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform::base {
namespace {

TEST(WriteAllTest, WritesEveryByteThroughAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string bytes(40000, 'x');  // more than one write may take on some systems
  EXPECT_EQ(writeAll(fds[1], bytes), 0);
  ::close(fds[1]);
  std::string read;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    read.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(read, bytes);
}

TEST(WriteAllTest, ReportsTheErrorOfTheFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(writeAll(full, "x"), ENOSPC);
  ::close(full);
  EXPECT_EQ(writeAll(-1, "x"), EBADF);
  EXPECT_EQ(writeAll(-1, ""), 0);  // nothing to write asks nothing of the descriptor
}

}  // namespace
}  // namespace platform::base
