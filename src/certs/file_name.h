// The name under which a downloaded bundle is saved, reduced from the name the service suggests.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace norvane {

inline constexpr std::string_view kDefaultBundleFileName = "certificate-bundle.zip";

// Permission bits (before the umask) of every file the bundle operations create: the archive and
// its files hold the device's private key, so only the owner may read them.
inline constexpr mode_t kBundleFileMode = 0600;

// The final element of `suggested`: trailing "/" and "\" ignored, the text after the last
// remaining one kept, a drive prefix such as "C:" dropped. Returns the default name when that
// leaves "", "." or "..".
std::string reduceBundleFileName(std::string_view suggested);

}  // namespace norvane
