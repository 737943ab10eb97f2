// Cleaning of the --modules text.
#include "devices/module_names.h"

#include "norvane.h"
#include "platform/text/unicode.h"
#include "platform/text/utf8.h"

namespace norvane {
namespace {

// Decodes the whole piece first so that trimming and upper-casing see code points; an invalid
// byte is already U+FFFD here, which is not white space and so is never trimmed.
std::u32string decodeAll(std::string_view text) {
  std::u32string codePoints;
  codePoints.reserve(text.size());
  while (!text.empty()) {
    const text::utf8::Decoded decoded = text::utf8::decode(text);
    codePoints.push_back(decoded.codePoint);
    text.remove_prefix(decoded.size);
  }
  return codePoints;
}

std::string cleanPiece(std::string_view piece, const text::unicode::Properties& unicode) {
  const std::u32string codePoints = decodeAll(piece);
  std::size_t first = 0, last = codePoints.size();
  while (first < last && unicode.isWhiteSpace(codePoints[first]))
    ++first;
  while (last > first && unicode.isWhiteSpace(codePoints[last - 1]))
    --last;
  std::string name;
  name.reserve(piece.size());
  for (std::size_t i = first; i < last; ++i)
    text::utf8::append(name, unicode.toUpperSimple(codePoints[i]));
  return name;
}

}  // namespace

Expected<std::vector<std::string>, std::string> cleanModuleNames(std::string_view modulesText) {
  const auto unicode = text::unicode::propertiesFor(modulesText);
  if (!unicode)
    return unexpected(unicode.error());
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = modulesText.find(',');
    std::string name = cleanPiece(modulesText.substr(0, comma), *unicode);
    if (!name.empty())
      names.push_back(std::move(name));
    if (comma == std::string_view::npos)
      return names;
    modulesText.remove_prefix(comma + 1);
  }
}

std::string joinModuleNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      joined.push_back(',');
    joined.append(names[i]);
  }
  return joined;
}

}  // namespace norvane
