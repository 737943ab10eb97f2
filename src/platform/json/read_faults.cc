// Fault wording shared by the JSON readers.
#include "platform/json/read_faults.h"

#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace platform::json {

Expected<std::string, std::string> quoteCharacter(const char* p, const char* end) {
  const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p, end - p));
  auto quoted = text::quote(std::string_view(p, decoded.size));
  if (!quoted)
    return unexpected(std::move(quoted).error());
  // The double quotes around the text give way to single ones, so the escaping swaps too: a double
  // quote loses its backslash, and a single quote gains one.
  std::string inner = quoted->substr(1, quoted->size() - 2);
  if (inner == "\\\"")
    inner = "\"";
  else if (inner == "'")
    inner = "\\'";
  return "'" + inner + "'";
}

std::string shortened(std::string_view literal) {
  constexpr std::size_t kShown = 40;
  if (literal.size() <= kShown)
    return std::string(literal);
  // The cut counts bytes, not characters, and the dots come on top: a literal of 41 bytes comes
  // out as 43.
  return std::string(literal.substr(0, kShown)) + "...";
}

}  // namespace platform::json
