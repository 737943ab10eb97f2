// Fuzzes the option parser over arbitrary argument vectors (NUL-separated in the input): the
// numbers it accepts are exactly those a plain reading accepts, and it refuses the others as
// the plain reading does (out of range only inside the grammar), every refusal is one of the
// five parse failures, and the run's front end ends with status 0, 1 or 2 writing nothing to
// standard output.
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "fuzz_support.h"
#include "norvane.h"
#include "output/console.h"
#include "platform/base/environment.h"
#include "platform/flags/flags.h"

namespace norvane::fuzz {
namespace {

bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

using flags::NumberError;
using PlainNumber = Expected<std::uint64_t, NumberError>;

// The magnitude that `text` spells (a base prefix, digits, underscores between digits or after
// the prefix), read by from_chars once the underscores are gone; out of range when from_chars
// reads every digit but the value is too large.
PlainNumber plainMagnitude(std::string_view text) {
  int base = 10;
  bool prefixed = false;
  if (text.size() >= 2 && text[0] == '0') {
    const char marker = static_cast<char>(text[1] | 0x20);
    prefixed = true;
    if (marker == 'x' || marker == 'o' || marker == 'b') {
      base = marker == 'x' ? 16 : marker == 'o' ? 8 : 2;
      text.remove_prefix(2);
    } else {
      base = 8;  // a leading 0 is the octal prefix
      text.remove_prefix(1);
    }
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      digits.push_back(text[i]);
      continue;
    }
    const bool after = i == 0 ? prefixed : isAlphanumeric(text[i - 1]);
    const bool before = i + 1 < text.size() && isAlphanumeric(text[i + 1]);
    if (!after || !before)
      return unexpected(NumberError::malformed);
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (digits.empty() || stop != end)
    return unexpected(NumberError::malformed);
  if (error == std::errc::result_out_of_range)
    return unexpected(NumberError::outOfRange);
  if (error != std::errc())
    return unexpected(NumberError::malformed);
  return value;
}

Expected<std::int64_t, NumberError> plainInteger(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return unexpected(NumberError::malformed);
  const auto magnitude = plainMagnitude(text);
  if (!magnitude)
    return unexpected(magnitude.error());
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (*magnitude > kLimit || (*magnitude == kLimit && !negative))
    return unexpected(NumberError::outOfRange);
  return negative ? static_cast<std::int64_t>(0 - *magnitude)
                  : static_cast<std::int64_t>(*magnitude);
}

PlainNumber plainUnsigned(std::string_view text) {
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return unexpected(NumberError::malformed);
  return plainMagnitude(text);
}

// The parser's reading and the plain one agree: the same value, or the same kind of refusal.
template <class T>
void requireSameReading(const Expected<T, NumberError>& parsed,
                        const Expected<T, NumberError>& plain, const char* what) {
  require(parsed.hasValue() == plain.hasValue(), what);
  if (parsed)
    require(*parsed == *plain, what);
  else
    require(parsed.error() == plain.error(), what);
}

void checkNumbers(std::string_view text) {
  requireSameReading(flags::parseInteger(text), plainInteger(text),
                     "integers read as a plain reading does");
  requireSameReading(flags::parseUnsigned(text), plainUnsigned(text),
                     "unsigned numbers read as a plain reading does");
}

bool isParseFailure(std::string_view message) {
  for (const std::string_view start :
       {"bad flag syntax: -", "flag provided but not defined: -", "invalid boolean value \"",
        "flag needs an argument: -", "invalid value \""})
    if (message.starts_with(start))
      return true;
  return false;
}

void checkParse(std::span<const std::string> args) {
  const auto& table = cli::optionTable().specs;
  const auto result = flags::parse(table, args);
  require(!std::holds_alternative<flags::QuoteFailure>(result),
          "with ICU linked in, every refusal's value can be written");
  if (const auto* error = std::get_if<flags::ParseError>(&result)) {
    require(isParseFailure(error->message), "a refusal is one of the five parse failures");
    return;
  }
  if (const auto* values = std::get_if<flags::Values>(&result)) {
    require(values->size() == table.size(), "every option has a value");
    for (std::size_t i = 0; i < table.size(); ++i)
      require((*values)[i].index() == table[i].defaultValue.index(), "values keep their kind");
  }
}

void checkFrontEnd(const std::vector<std::string>& argv) {
  RecordingConsole console;
  base::MapEnvironment environment({{"NORVANE_API_TOKEN", "nv_fuzz"}});
  const auto plan = cli::planRun(argv, environment, console);
  require(console.outText().empty(), "nothing reaches standard output before an operation");
  if (plan)
    return;
  const cli::Outcome& outcome = plan.error();
  require(outcome.status >= 0 && outcome.status <= 2, "the exit status is 0, 1 or 2");
  if (outcome.status == 2) {
    const std::string usage = cli::usageListing(argv.front());
    const std::string& err = console.errText();
    require(err.ends_with(usage), "a malformed command line ends with the usage listing");
    require(isParseFailure(err), "a malformed command line shows its parse failure first");
  }
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvane;
  const auto args = fuzz::splitAtNul({data, size});
  for (const std::string& arg : args) {
    fuzz::checkNumbers(arg);
    if (const auto equals = arg.find('='); equals != std::string::npos)
      fuzz::checkNumbers(std::string_view(arg).substr(equals + 1));
  }
  fuzz::checkParse(args);
  std::vector<std::string> argv{"norvane"};
  argv.insert(argv.end(), args.begin(), args.end());
  fuzz::checkFrontEnd(argv);
  return 0;
}
