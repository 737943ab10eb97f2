// Writing a whole buffer to a file descriptor.
#pragma once

#include <string_view>

namespace platform::base {

// Writes all of `bytes` to `fd`, resuming after short writes and interrupted calls. Returns 0
// when everything was written, else the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

}  // namespace platform::base
