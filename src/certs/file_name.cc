// The saved bundle's name comes from the network, so every separator and drive prefix of any
// platform is stripped from it on every platform: the file always lands in the working directory.
#include "certs/file_name.h"

namespace norvane {
namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string reduceBundleFileName(std::string_view suggested) {
  while (!suggested.empty() && isSeparator(suggested.back()))
    suggested.remove_suffix(1);
  const std::size_t lastSeparator = suggested.find_last_of("/\\");
  if (lastSeparator != std::string_view::npos)
    suggested.remove_prefix(lastSeparator + 1);
  if (suggested.size() >= 2 && isAsciiLetter(suggested[0]) && suggested[1] == ':')
    suggested.remove_prefix(2);
  if (suggested.empty() || suggested == "." || suggested == "..")
    return std::string(kDefaultBundleFileName);
  return std::string(suggested);
}

}  // namespace norvane
