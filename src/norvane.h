// The product's namespace names the platform's folders by their short names (http::, json::,
// ...) and takes the result type every layer speaks.
#pragma once

#include "platform/base/expected.h"

namespace platform {
namespace text {}
namespace flags {}
namespace deferred {}
namespace files {}
namespace memory {}
namespace json {}
namespace http {}
namespace zip {}
}  // namespace platform

namespace norvane {
// Aliases rather than a using-directive: declared here, they are found before any global name
// such as libzip's `struct zip`.
namespace base = ::platform::base;
namespace text = ::platform::text;
namespace flags = ::platform::flags;
namespace deferred = ::platform::deferred;
namespace files = ::platform::files;
namespace memory = ::platform::memory;
namespace json = ::platform::json;
namespace http = ::platform::http;
namespace zip = ::platform::zip;

using ::platform::Expected;
using ::platform::Ok;
using ::platform::unexpected;
}  // namespace norvane
