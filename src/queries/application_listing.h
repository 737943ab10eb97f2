// The application listing: one GET of /applications, the answer, then one line per application.
#pragma once

#include <string>

#include "norvane.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"
#include "service/runtime.h"

namespace norvane {

// "\n→ N application(s) found:\n" counting every element of the answer's "applications" array,
// then "  [<id>] <name>\n" for each object element (display text; a missing member shows as
// <nil>); the empty text when "applications" is missing or not an array.
std::string applicationLines(const json::JsonObject& answer);

// Writes "GET <base>/applications" to standard error, fetches the list (200 only, failure label
// "list applications"), writes the answer to standard output as prettyPrint does and then the
// application lines to standard error. Returns the failure that ends the run, if any.
Expected<Ok, Failure> doListApplications(Runtime& runtime, const CallSettings& settings);

}  // namespace norvane
