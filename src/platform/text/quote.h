// The %q form of a text: double quotes around it, with escapes for what is not printable.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// The text in double quotes. \" and \\; \a \b \f \n \r \t \v; other characters below U+0020
// and U+007F as \xNN; characters that are not printable as \uNNNN or \UNNNNNNNN; each byte of
// invalid UTF-8 as \xNN; everything else unchanged.
std::string quote(std::string_view text);

}  // namespace platform::text
