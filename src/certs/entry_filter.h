// Which archive entries a project type asks for.
#pragma once

#include <string_view>

namespace norvane {

enum class EntryFilter { everything, python, embedded };

// "python" and "embedded" (exactly, case-sensitive) select their files; any other project
// type, "all" and the empty text included, selects every entry.
EntryFilter entryFilterFor(std::string_view projectType);

// True when `filter` selects the entry stored as `name`, compared on the whole name byte for
// byte ("bundle/readme.txt" is not "readme.txt").
bool selects(EntryFilter filter, std::string_view name);

}  // namespace norvane
