// The application listing: one GET of /applications, the answer, then one line per application.
#pragma once

#include <string>

#include "platform/json.h"

namespace norvane {

// "\n→ N application(s) found:\n" counting every element of the answer's "applications" array,
// then "  [<id>] <name>\n" for each object element (display text; a missing member shows as
// <nil>); the empty text when "applications" is missing or not an array.
std::string applicationLines(const json::JsonObject& answer);

}  // namespace norvane
