// ASCII helpers written out, so that no locale of the process changes what they do.
#include "platform/base/ascii.h"

#include <algorithm>

namespace platform::base {
namespace {

// Trims, lowers and compares text byte by byte; both case functions share this mapping, so they
// agree on which letters match.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view trim(std::string_view text, std::string_view front, std::string_view back) {
  const std::size_t first = text.find_first_not_of(front);
  if (first == std::string_view::npos)
    return {};
  text.remove_prefix(first);
  const std::size_t last = text.find_last_not_of(back);
  // When `back` covers all that is left, npos gives length 0; otherwise last + 1 turns the index
  // into a length.
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string lowerAscii(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Passing both ends makes texts of different lengths unequal without reading past the shorter.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace platform::base
