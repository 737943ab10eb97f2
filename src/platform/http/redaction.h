// Hiding credentials in text that is shown: URL passwords, cookie values and known secrets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

// `text` with the password of every URL in it ("scheme://user:password@host") replaced by
// "***". Works on any text, a quoted URL inside a message or a URL that does not parse
// included: the user information is what lies between "://" and the last "@" before the end
// of the authority ("/", "?", "#", white space, a quote or the end of the text).
std::string redactUrlPasswords(std::string_view text);

// `text` with every occurrence of each secret replaced by "***". Secrets shorter than
// kShortestMaskedSecret bytes are left alone: masking them would garble ordinary words.
inline constexpr std::size_t kShortestMaskedSecret = 8;
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace platform::http
