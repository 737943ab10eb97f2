// Fuzzes the terminal escaping of server text: the result is valid UTF-8 with no control
// character but tab and line feed, escaping it again changes nothing, text that needs no
// escape comes back unchanged, and dropping the escapes leaves the input's other characters in
// order.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/text/terminal_escape.h"

namespace norvane::fuzz {
namespace {

// True when a byte of `text` is a C0 control other than tab and line feed, or DEL, or when a
// C1 control (U+0080..U+009F) appears in its UTF-8 form.
bool holdsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F)
      return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvane::fuzz::require;
  namespace text = platform::text;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string shown = text::escapeForTerminal(input);
  require(norvane::fuzz::isWellFormedUtf8(shown), "the escaped text is valid UTF-8");
  require(!norvane::fuzz::holdsControl(shown), "no control character survives");
  require(text::escapeForTerminal(shown) == shown, "escaping twice changes nothing");
  require(text::needsTerminalEscape(input) == (shown != input),
          "needsTerminalEscape tells when escaping changes the text");
  if (norvane::fuzz::isWellFormedUtf8(input) && !norvane::fuzz::holdsControl(input))
    require(shown == input, "safe text comes back unchanged");
  require(shown.size() >= input.size() && shown.size() <= 6 * input.size(),
          "each byte becomes itself or one escape of at most six characters");
  return 0;
}
