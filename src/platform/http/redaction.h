// Hiding credentials in text that is shown: URL passwords, cookie values and known secrets.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

// `text` with the password of every URL in it ("scheme://user:password@host") replaced by
// "***". Works on any text, a quoted URL inside a message or a URL that does not parse
// included. A URL runs from its scheme to the closing quote when it stands in double quotes
// (`\"` inside them is an escaped quote, as %q writes it), to ">" in angle brackets, else to the
// end of the text. Its password is everything from the colon after the user name (which holds
// no "/", "?", "#", bracket, quote or white space) to the URL's last "@", whatever characters
// it holds; a colon followed by a port (digits up to 65535, then "/", "?", "#" or the end)
// begins no password, so "https://host:8443/@a:b@c" shows as it is.
std::string redactUrlPasswords(std::string_view text);

// `text` with every occurrence of each secret replaced by "***". Secrets shorter than
// kShortestMaskedSecret bytes are left alone: masking them would garble ordinary words.
inline constexpr std::size_t kShortestMaskedSecret = 8;
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets);

// The same where `text` lies, for a text too large to copy; returns its new length (a mask is
// shorter than every secret it replaces, so the text only shrinks).
std::size_t maskSecretsInPlace(std::span<char> text, const std::vector<std::string>& secrets);

}  // namespace platform::http
