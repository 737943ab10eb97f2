// Form-style query strings: escaped keys and values, sorted by key.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// Form escaping: letters, digits and "-._~" stay, a blank becomes "+", every other byte "%XX"
// with upper-case hex digits.
std::string formEscape(std::string_view text);

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "k1=v1&k2=v2": the pairs escaped, ordered by the bytes of their keys (pairs with equal keys
// keep their order), joined by "&". No pairs give the empty text.
std::string encodeQuery(QueryPairs pairs);

}  // namespace platform::http
