// Fuzzes path cleaning and the containment test that guards extraction. The input holds a path,
// a directory and a working directory, NUL-separated. Cleaning must agree with a plain
// element-stack reading and be idempotent; a path judged inside the directory must have no "."
// or ".." element after cleaning and must start with the directory's prefix; and the judgement
// must agree with the same prefix test made on the plain reading.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "certs/inside_dir.h"
#include "fuzz_support.h"
#include "norvane.h"
#include "platform/files/paths.h"

namespace norvane::fuzz {
namespace {

std::vector<std::string_view> elements(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return parts;
}

// Lexical cleaning by a stack of elements.
std::string plainClean(std::string_view path) {
  const bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> kept;
  for (const std::string_view element : elements(path)) {
    if (element.empty() || element == ".")
      continue;
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!rooted)
        kept.push_back(element);
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0)
      out.push_back('/');
    out.append(kept[i]);
  }
  return out.empty() ? "." : out;
}

std::string plainAbsolute(std::string_view path, std::string_view workingDir) {
  if (!path.empty() && path[0] == '/')
    return plainClean(path);
  return plainClean(std::string(workingDir) + "/" + std::string(path));
}

void checkClean(std::string_view path) {
  const std::string cleaned = files::clean(path);
  require(cleaned == plainClean(path), "cleaning agrees with the element-stack reading");
  require(files::clean(cleaned) == cleaned, "cleaning is idempotent");
}

void checkContainment(std::string_view path, std::string_view dir, std::string_view workingDir) {
  const bool inside = isInsideDir(path, dir, workingDir);
  const std::string absolutePath = files::absoluteFrom(path, workingDir);
  const std::string absoluteDir = files::absoluteFrom(dir, workingDir);
  const std::string prefix = absoluteDir == "/" ? "/" : absoluteDir + "/";
  if (inside) {
    for (const std::string_view element : elements(absolutePath))
      require(element != ".." && element != ".", "a path inside has no . or .. element");
    require(absolutePath.starts_with(prefix), "a path inside starts with the directory's prefix");
    // The root is its own prefix, so it alone counts as inside itself.
    require(absolutePath != absoluteDir || absoluteDir == "/",
            "a directory other than the root is not inside itself");
  }
  const std::string plainPath = plainAbsolute(path, workingDir);
  const std::string plainDir = plainAbsolute(dir, workingDir);
  const bool plainInside = plainPath.starts_with(plainDir == "/" ? "/" : plainDir + "/");
  require(inside == plainInside, "the containment test agrees with the plain prefix test");
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvane;
  auto parts = fuzz::splitAtNul({data, size});
  parts.resize(3);
  const std::string& path = parts[0];
  const std::string& dir = parts[1];
  // A working directory is absolute and clean, as the system reports it.
  const std::string workingDir = files::clean("/" + parts[2]);
  fuzz::checkClean(path);
  fuzz::checkClean(dir);
  fuzz::checkContainment(path, dir, workingDir);
  // Extraction asks about the directory joined with an entry name.
  fuzz::checkContainment(files::join(dir, path), dir, workingDir);
  return 0;
}
