// The module names of a log configuration push, as typed in one comma-separated text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "norvane.h"

namespace norvane {

// The names of `modulesText` in the order typed: split at every ",", each piece stripped of
// Unicode white space at both ends, empty pieces dropped, the rest upper-cased character by
// character (simple mapping) with each invalid UTF-8 byte replaced by U+FFFD. Duplicates
// stay; the list may be empty. Fails only for a text beyond ASCII when the Unicode table cannot
// be loaded, with that failure: names cleaned without it would differ from what was asked.
Expected<std::vector<std::string>, std::string> cleanModuleNames(std::string_view modulesText);

// The names joined by "," without blanks, as the parameter line shows them.
std::string joinModuleNames(const std::vector<std::string>& names);

}  // namespace norvane
