// Fuzzes the cleaning of the --modules text: every name is valid UTF-8, never empty, holds no
// comma and neither starts nor ends with white space; cleaning the joined names gives them
// back unchanged; and ASCII text cleans as a plain split, trim and upper-case would.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/module_names.h"
#include "fuzz_support.h"

namespace norvane::fuzz {
namespace {

// The Unicode White_Space set, spelled out apart from the ICU property the code asks.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code points of valid UTF-8 text.
std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

bool isAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

std::vector<std::string> plainAsciiClean(std::string_view text) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && isWhiteSpace(static_cast<unsigned char>(piece.front())))
      piece.remove_prefix(1);
    while (!piece.empty() && isWhiteSpace(static_cast<unsigned char>(piece.back())))
      piece.remove_suffix(1);
    std::string name(piece);
    for (char& c : name)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (!name.empty())
      names.push_back(name);
    if (comma == std::string_view::npos)
      return names;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvane;
  using fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto cleaned = cleanModuleNames(text);
  require(cleaned.hasValue(), "cleaning never fails with ICU linked in");
  const std::vector<std::string>& names = *cleaned;
  std::size_t commas = 0;
  for (const char c : text)
    commas += c == ',' ? 1 : 0;
  require(names.size() <= commas + 1, "no more names than pieces");
  for (const std::string& name : names) {
    require(!name.empty(), "a name is never empty");
    require(fuzz::isWellFormedUtf8(name), "a name is valid UTF-8");
    require(name.find(',') == std::string::npos, "a name holds no comma");
    const std::u32string points = fuzz::codePoints(name);
    require(!fuzz::isWhiteSpace(points.front()) && !fuzz::isWhiteSpace(points.back()),
            "a name neither starts nor ends with white space");
  }
  require(cleanModuleNames(joinModuleNames(names)).value() == names,
          "cleaning clean names keeps them");
  if (fuzz::isAscii(text))
    require(names == fuzz::plainAsciiClean(text), "ASCII cleans as split, trim and upper-case");
  return 0;
}
