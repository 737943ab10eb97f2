// ASCII text helpers: trimming, case folding and case-blind comparison, independent of locale.
#pragma once

#include <string>
#include <string_view>

namespace platform::base {

// Space and horizontal tab.
inline constexpr std::string_view kBlanks = " \t";
// What isspace() accepts in the C locale: space, \t, \n, \v, \f and \r.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// `text` without the characters of `front` at its start and those of `back` at its end; never
// fails (all of it trimmed gives the empty text).
std::string_view trim(std::string_view text, std::string_view front = kWhiteSpace,
                      std::string_view back = kWhiteSpace);

// `text` with A-Z turned into a-z; every other byte unchanged.
std::string lowerAscii(std::string_view text);

// True when `a` and `b` are equal once A-Z and a-z are taken as the same letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform::base
