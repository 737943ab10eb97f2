// Messages for failed system calls.
#include "platform/base/system_error.h"

#include <cstring>

namespace platform::base {

// Builds the text in one string by appending; the caller passes the error number, so errno isn't
// read here.
std::string systemError(std::string_view operation, std::string_view path, int errorNumber) {
  std::string text(operation);
  text.push_back(' ');
  text.append(path);
  text.append(": ");
  text.append(std::strerror(errorNumber));
  return text;
}

}  // namespace platform::base
