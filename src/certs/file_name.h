// The name under which a downloaded bundle is saved, reduced from the name the service suggests.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

inline constexpr std::string_view kDefaultBundleFileName = "certificate-bundle.zip";

// The final element of `suggested`: trailing "/" and "\" ignored, the text after the last
// remaining one kept, a drive prefix such as "C:" dropped. Returns the default name when that
// leaves "", "." or "..".
std::string reduceBundleFileName(std::string_view suggested);

}  // namespace norvane
