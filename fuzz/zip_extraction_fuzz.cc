// Fuzzes bundle extraction with arbitrary bytes as the archive, unpacked into "out" inside a
// scratch working directory: whatever the bytes, nothing appears outside "out", nothing but
// regular files appears inside it, every name reported as extracted is such a file, and a
// failure is one of the extraction's own lines.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "certs/bundle_extraction.h"
#include "fuzz_support.h"
#include "norvane.h"
#include "output/console.h"
#include "platform/files/paths.h"

namespace norvane::fuzz {
namespace {

namespace fs = std::filesystem;

// The scratch root holds only "work", the working directory, which holds only "out".
fs::path scratchRoot;

fs::path makeScratchRoot() {
  if (const char* chosen = std::getenv("NORVANE_FUZZ_SCRATCH"); chosen && *chosen) {
    fs::path root = fs::path(chosen) / "zip_extraction";
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
  }
  std::string pattern = (fs::temp_directory_path() / "norvane-zip-fuzz-XXXXXX").string();
  require(::mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
  return pattern;
}

bool isFailureLine(std::string_view message) {
  for (const std::string_view start :
       {"ERROR: open zip: ", "ERROR: open zip entry ", "ERROR: create ", "ERROR: extract "})
    if (message.starts_with(start))
      return true;
  return false;
}

void checkNothingEscaped() {
  const fs::path work = scratchRoot / "work";
  const fs::path out = work / "out";
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(scratchRoot, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& found = it->path();
    const auto status = it->symlink_status();
    if (found == work || found == out) {
      require(fs::is_directory(status), "the working and output directories stay directories");
      continue;
    }
    require(found.parent_path() == out, "nothing is written outside the output directory");
    require(fs::is_regular_file(status), "extraction makes regular files only");
  }
  require(!error, "the scratch directory can be walked");
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace norvane::fuzz;
  scratchRoot = makeScratchRoot();
  std::filesystem::create_directories(scratchRoot / "work");
  require(::chdir((scratchRoot / "work").c_str()) == 0, "the scratch directory can be entered");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvane;
  using fuzz::require;
  RecordingConsole console;
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  const auto extracted = unpackBundle(console, archive, "out", "");
  require(console.outText().empty(), "extraction writes nothing to standard output");
  if (extracted) {
    for (const std::string& name : *extracted)
      require(std::filesystem::is_regular_file(files::join("out", name)),
              "each name reported as extracted is a file in the output directory");
  } else {
    require(fuzz::isFailureLine(extracted.error().message), "a failure is extraction's own");
  }
  fuzz::checkNothingEscaped();
  std::error_code ignored;
  std::filesystem::remove_all(fuzz::scratchRoot / "work" / "out", ignored);
  return 0;
}
