// The process environment.
#include "platform/base/environment.h"

#include <cstdlib>

namespace platform::base {

// Looks variables up with getenv, copying the name to null-terminate it and the value so the
// result owns its text.
std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

}  // namespace platform::base
