// Option parsing: the argument grammar, value conversion and the usage listing.
#include "platform/flags/flags.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/quote.h"

namespace platform::flags {
namespace {

// No library reads integers with these exact rules (base prefixes, underscores, and a malformed
// text reported as such even when its digits also overflow), so they are here.

char lower(char c) {
  return static_cast<char>(c | 0x20);
}

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// Underscores may stand only between digits, where a base prefix or the leading 0 of an octal
// number counts as a digit.
bool underscoresWellPlaced(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    text.remove_prefix(1);
  char saw = '^';  // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
  std::size_t i = 0;
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (lower(text[1]) == 'b' || lower(text[1]) == 'o' || lower(text[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDecimalDigit(c) || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0')
        return false;
      saw = '_';
    } else {
      if (saw == '_')
        return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// The digit value of `c` in any base up to 36, or nothing.
std::optional<unsigned> digitValue(char c) {
  if (isDecimalDigit(c))
    return static_cast<unsigned>(c - '0');
  if (lower(c) >= 'a' && lower(c) <= 'z')
    return static_cast<unsigned>(lower(c) - 'a' + 10);
  return std::nullopt;
}

// Splits off the base prefix: "0x", "0o", "0b" with at least one character after it, else a
// leading "0" for octal, else decimal.
std::pair<unsigned, std::string_view> baseAndDigits(std::string_view text) {
  if (text[0] != '0')
    return {10, text};
  if (text.size() >= 3) {
    switch (lower(text[1])) {
      case 'b':
        return {2, text.substr(2)};
      case 'o':
        return {8, text.substr(2)};
      case 'x':
        return {16, text.substr(2)};
      default:
        break;
    }
  }
  return {8, text.substr(1)};
}

Expected<std::uint64_t, NumberError> parseMagnitude(std::string_view text) {
  if (text.empty())
    return unexpected(NumberError::malformed);
  const auto [base, digits] = baseAndDigits(text);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t cutoff = kMax / base + 1;
  std::uint64_t n = 0;
  bool underscores = false;
  // The scan goes on past an overflow: a text outside the grammar is malformed whatever its size.
  bool overflowed = false;
  for (const char c : digits) {
    if (c == '_') {
      underscores = true;
      continue;
    }
    const auto d = digitValue(c);
    if (!d || *d >= base)
      return unexpected(NumberError::malformed);
    if (overflowed || n >= cutoff) {
      overflowed = true;
      continue;
    }
    n *= base;
    const std::uint64_t next = n + *d;
    overflowed = next < n;
    n = next;
  }
  if (underscores && !underscoresWellPlaced(text))
    return unexpected(NumberError::malformed);
  if (overflowed)
    return unexpected(NumberError::outOfRange);
  return n;
}

// Why a value is refused: the parse failure's message, or the failure to load what writing it
// needs.
struct Refusal {
  std::string text;
  bool unwritten = false;

  ParseResult result() && {
    if (unwritten)
      return QuoteFailure{std::move(text)};
    return ParseError{std::move(text)};
  }
};

// "<before>%q<after>" with `value`.
Refusal refusal(std::string_view before, std::string_view value, std::string_view after) {
  auto quoted = text::quote(value);
  if (!quoted)
    return {std::move(quoted).error(), true};
  return {std::string(before) + *quoted + std::string(after)};
}

Refusal conversionRefusal(std::string_view value, std::string_view name, NumberError error) {
  return refusal("invalid value ", value,
                 " for flag -" + std::string(name) + ": " +
                     (error == NumberError::malformed ? "parse error" : "value out of range"));
}

std::optional<bool> parseSwitch(std::string_view text) {
  for (const std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == yes)
      return true;
  for (const std::string_view no : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == no)
      return false;
  return std::nullopt;
}

// Converts `text` to the kind of `spec`.
Expected<Value, Refusal> convert(const Spec& spec, std::string_view text) {
  switch (spec.kind()) {
    case Kind::string:
      return Value(std::string(text));
    case Kind::boolean:
      if (auto on = parseSwitch(text))
        return Value(*on);
      return unexpected(
          refusal("invalid boolean value ", text, " for -" + spec.name + ": parse error"));
    case Kind::integer:
      if (auto n = parseInteger(text))
        return Value(*n);
      else
        return unexpected(conversionRefusal(text, spec.name, n.error()));
    case Kind::unsignedInteger:
      if (auto n = parseUnsigned(text))
        return Value(*n);
      else
        return unexpected(conversionRefusal(text, spec.name, n.error()));
  }
  return unexpected(Refusal{"unknown option kind"});
}

std::optional<std::size_t> indexOf(std::span<const Spec> table, std::string_view name) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name)
      return i;
  return std::nullopt;
}

Values defaultValues(std::span<const Spec> table) {
  Values values;
  values.reserve(table.size());
  for (const auto& spec : table)
    values.push_back(spec.defaultValue);
  return values;
}

// The text of the value for the option at args[i]: what was written after its "=", "true" for a
// bare switch, else the next argument, which `i` then moves past. Nothing when that is missing.
std::optional<std::string_view> valueText(const Spec& spec, std::optional<std::string_view> written,
                                          std::span<const std::string> args, std::size_t& i) {
  if (written)
    return written;
  // A switch never takes the next argument, so "-pretty false" leaves "false" to end parsing.
  if (spec.kind() == Kind::boolean)
    return "true";
  if (i + 1 == args.size())
    return std::nullopt;
  return args[++i];
}

std::string defaultSuffix(const Spec& spec) {
  switch (spec.kind()) {
    case Kind::string: {
      const auto& text = std::get<std::string>(spec.defaultValue);
      if (text.empty())
        return "";
      // Never fails for the ASCII defaults a table should hold; else the listing says why.
      auto quoted = text::quote(text);
      return " (default " + (quoted ? *quoted : "unavailable: " + quoted.error()) + ")";
    }
    case Kind::boolean:
      return std::get<bool>(spec.defaultValue) ? " (default true)" : "";
    case Kind::integer: {
      const auto n = std::get<std::int64_t>(spec.defaultValue);
      return n == 0 ? "" : " (default " + std::to_string(n) + ")";
    }
    case Kind::unsignedInteger: {
      const auto n = std::get<std::uint64_t>(spec.defaultValue);
      return n == 0 ? "" : " (default " + std::to_string(n) + ")";
    }
  }
  return "";
}

std::string_view kindWord(Kind kind) {
  switch (kind) {
    case Kind::string:
      return " string";
    case Kind::boolean:
      return "";
    case Kind::integer:
      return " int";
    case Kind::unsignedInteger:
      return " uint";
  }
  return "";
}

}  // namespace

Expected<std::int64_t, NumberError> parseInteger(std::string_view text) {
  if (text.empty())
    return unexpected(NumberError::malformed);
  const bool negative = text[0] == '-';
  const std::string_view unsignedPart = (text[0] == '+' || negative) ? text.substr(1) : text;
  const auto magnitude = parseMagnitude(unsignedPart);
  if (!magnitude)
    return unexpected(magnitude.error());
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (negative ? *magnitude > kLimit : *magnitude >= kLimit)
    return unexpected(NumberError::outOfRange);
  if (negative)
    return static_cast<std::int64_t>(~*magnitude + 1);  // two's complement, -2^63 included
  return static_cast<std::int64_t>(*magnitude);
}

Expected<std::uint64_t, NumberError> parseUnsigned(std::string_view text) {
  return parseMagnitude(text);
}

ParseResult parse(std::span<const Spec> table, std::span<const std::string> args) {
  Values values = defaultValues(table);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-' || arg == "--")
      break;
    const std::string_view rest = arg.substr(arg[1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=')
      return ParseError{"bad flag syntax: " + std::string(arg)};
    const std::size_t equals = rest.find('=');
    const std::string_view name = rest.substr(0, equals);
    const auto index = indexOf(table, name);
    if (!index) {
      if (name == "h" || name == "help")
        return HelpRequest{};
      return ParseError{"flag provided but not defined: -" + std::string(name)};
    }
    const Spec& spec = table[*index];
    std::optional<std::string_view> written;
    if (equals != std::string_view::npos)
      written = rest.substr(equals + 1);
    const auto text = valueText(spec, written, args, i);
    if (!text)
      return ParseError{"flag needs an argument: -" + spec.name};
    auto converted = convert(spec, *text);
    if (!converted)
      return std::move(converted).error().result();
    values[*index] = std::move(converted).value();
  }
  return values;
}

std::string usageListing(std::string_view program, std::span<const Spec> table) {
  std::vector<const Spec*> sorted;
  sorted.reserve(table.size());
  for (const auto& spec : table)
    sorted.push_back(&spec);
  std::sort(sorted.begin(), sorted.end(),
            [](const Spec* a, const Spec* b) { return a->name < b->name; });

  std::string listing = "Usage of " + std::string(program) + ":\n";
  for (const Spec* spec : sorted) {
    listing += "  -" + spec->name;
    listing += kindWord(spec->kind());
    listing += "\n    \t" + spec->usage + defaultSuffix(*spec) + "\n";
  }
  return listing;
}

}  // namespace platform::flags
