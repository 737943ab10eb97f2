// The product's namespace sees the platform's folders by their own short names (http::,
// json::, ...) and the result type every layer speaks.
#pragma once

#include "platform/base/expected.h"

namespace norvane {
// The platform namespace holds only its folders' namespaces and the result type.
using namespace ::platform;  // NOLINT(google-build-using-namespace)
}  // namespace norvane
