// The build identity is generated at build time from the sources and settings: equal builds
// agree, and any other build differs.
#include "platform/deferred/module_stamp.h"

#include "build_identity.h"

namespace platform::deferred {

std::string_view thisBuild() {
  return BUILD_IDENTITY;
}

std::optional<std::string> stampMismatch(const ModuleStamp& found, std::uint32_t layout) {
  if (found.magic != kStampMagic || found.build == nullptr)
    return std::string("no build stamp");
  if (found.layout == layout && thisBuild() == found.build)
    return std::nullopt;
  return "from build " + std::string(found.build) + " (table layout " +
         std::to_string(found.layout) + "), this program is build " + std::string(thisBuild()) +
         " (table layout " + std::to_string(layout) + ")";
}

}  // namespace platform::deferred
