// The Unicode companion module's table: the module links ICU, so that the package depends on it
// and the loader finds it the usual way. Programs that link ICU themselves (the tests) use the
// same table directly.
#include "build_identity.h"
#include "platform/deferred/unicode_functions.h"

extern "C" __attribute__((visibility("default")))
const platform::deferred::UnicodeFunctions unicode_table = {
    .stamp = {platform::deferred::kStampMagic, platform::deferred::kUnicodeFunctionsLayout,
              BUILD_IDENTITY},
    .charType = &u_charType,
    .isUWhiteSpace = &u_isUWhiteSpace,
    .toUpper = &u_toupper,
};
