// Extraction of the certificate bundle into an output directory, guarded against entries whose
// paths lead out of it, followed by the integration guide.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "norvane.h"
#include "output/console.h"
#include "output/failure.h"
#include "platform/base/expected.h"
#include "service/runtime.h"

namespace norvane {

// Creates `outputDir` with its parents, then writes each entry of the archive held in `data`
// that the project type selects to its place inside `outputDir`, reporting progress on standard
// error ("Extracting to ...", "  ✓ name", "  SKIP name (path traversal)", the closing count).
// Returns the stored names written, in order, or the failure that ends the run; files written
// before a failure remain.
Expected<std::vector<std::string>, Failure> unpackBundle(Console& console, std::string_view data,
                                                         std::string_view outputDir,
                                                         std::string_view projectType);

// Where the bundle is unpacked, and for which kind of project (which selects the entries and the
// integration guide).
struct ExtractionTarget {
  std::string outputDir;
  std::string projectType;
};

// Looks the bundle up, downloads it into memory, unpacks it with unpackBundle and prints the
// integration guide. Returns the failure that ends the run: the lookup's, "ERROR: no
// download_url in response", "ERROR: download certificate bundle: %v", "ERROR: download failed:
// %d %s", "ERROR: read zip data: %v" or one of unpackBundle's.
Expected<Ok, Failure> doExtractCerts(Runtime& runtime, const CallSettings& settings,
                                     const ExtractionTarget& target);

}  // namespace norvane
