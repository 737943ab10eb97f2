// Text made safe to show on a terminal: no byte of it can move the cursor, change a setting of
// the terminal or start an escape sequence.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::text {

// `text` with every control character shown as visible escapes: C0 controls other than tab and
// line feed, and DEL, as \xHH; C1 controls (U+0080..U+009F, encoded as UTF-8) as \u00HH; and
// each byte that is not part of a valid UTF-8 sequence as \xHH, since an 8-bit terminal takes
// 0x80..0x9F alone for C1 controls. Everything else, the backslash included, stays as it is.
std::string escapeForTerminal(std::string_view text);

// escapeForTerminal(text) handed to `write` in pieces of about kTerminalEscapePiece bytes, so
// that a large text is never held a second time, escaped; stops when `write` returns false.
inline constexpr std::size_t kTerminalEscapePiece = std::size_t{64} * 1024;
void escapeForTerminal(std::string_view text, const std::function<bool(std::string_view)>& write);

// True when escapeForTerminal would change `text`.
bool needsTerminalEscape(std::string_view text);

}  // namespace platform::text
