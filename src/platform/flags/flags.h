// A table-driven command-line option parser and the usage listing it goes with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/expected.h"

namespace platform::flags {

// The four kinds of option value, in the order of the alternatives of `Value`.
enum class Kind { string, boolean, integer, unsignedInteger };

// One option's value; its alternative is the option's kind.
using Value = std::variant<std::string, bool, std::int64_t, std::uint64_t>;

// One option: its name without dashes, its default (which also fixes its kind) and its usage
// text.
struct Spec {
  std::string name;
  Value defaultValue;
  std::string usage;

  Kind kind() const { return static_cast<Kind>(defaultValue.index()); }
};

// The names "h" and "help" asked for the usage listing.
struct HelpRequest {};

// A malformed command line; `message` is the line to show, without its line feed.
struct ParseError {
  std::string message;
};

// A malformed command line whose message shows a value that only the Unicode table could write
// (a character beyond ASCII), when that table cannot be loaded; `reason` is the load failure.
struct QuoteFailure {
  std::string reason;
};

// One value per option, in the order of the table.
using Values = std::vector<Value>;

using ParseResult = std::variant<Values, HelpRequest, ParseError, QuoteFailure>;

// Parses `args` (the arguments after the program path) against `table`. Returns every option's
// value (its default unless given; the last occurrence wins), a help request, or the first
// parse error (or the failure to write its message). Parsing stops at the first argument that is
// not an option ("-" included) and after "--"; what follows is not looked at.
ParseResult parse(std::span<const Spec> table, std::span<const std::string> args);

// The usage listing: "Usage of <program>:" and two lines per option in byte order of names.
std::string usageListing(std::string_view program, std::span<const Spec> table);

enum class NumberError { malformed, outOfRange };

// Reads a signed 64-bit integer: an optional sign, then decimal digits or a 0x, 0o, 0b or
// octal leading-0 form, with single underscores between digits. Fails as malformed when the
// text is outside that grammar (however many digits it has), else as out of range when the
// value does not fit.
Expected<std::int64_t, NumberError> parseInteger(std::string_view text);

// As parseInteger, for an unsigned 64-bit integer; any sign makes the text malformed.
Expected<std::uint64_t, NumberError> parseUnsigned(std::string_view text);

}  // namespace platform::flags
