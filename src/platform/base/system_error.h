// How a failed system call reads in messages: "open out/a.txt: Permission denied".
#pragma once

#include <string>
#include <string_view>

namespace platform::base {

// The operation, the path it worked on, and the text of the error number.
std::string systemError(std::string_view operation, std::string_view path, int errorNumber);

}  // namespace platform::base
