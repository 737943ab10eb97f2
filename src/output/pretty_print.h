// Writing an answer document to standard output as JSON text.
#pragma once

#include "norvane.h"
#include "output/console.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "platform/json/value.h"

namespace norvane {

// Writes `object` re-encoded, indented by two blanks per level when `pretty` (else compact),
// then a line feed, to the console's standard output in large pieces. The null object is
// written as null. Fails only when memory for the indenting runs out: "ERROR: marshal response:
// out of memory".
Expected<Ok, Failure> prettyPrint(Console& console, const json::JsonObject& object, bool pretty);

}  // namespace norvane
