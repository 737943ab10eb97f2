// The %q form of a text: double quotes around it, with escapes for what is not printable.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/expected.h"

namespace platform::text {

// The text in double quotes. \" and \\; \a \b \f \n \r \t \v; other characters below U+0020
// and U+007F as \xNN; characters that are not printable as \uNNNN or \UNNNNNNNN; each byte of
// invalid UTF-8 as \xNN; everything else unchanged. Fails only for a text beyond ASCII whose
// Unicode table cannot be loaded, with that failure (unicode::propertiesFor).
Expected<std::string, std::string> quote(std::string_view text);

}  // namespace platform::text
