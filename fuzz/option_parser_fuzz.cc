// Fuzzes the option parser over arbitrary argument vectors (NUL-separated in the input): the
// numbers it accepts are exactly those a plain reading accepts, every refusal is one of the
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
#include "platform/base/flags.h"

namespace norvane::fuzz {
namespace {

bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// The magnitude that `text` spells (a base prefix, digits, underscores between digits or after
// the prefix), read by from_chars once the underscores are gone; nothing when malformed or too
// large.
std::optional<std::uint64_t> plainMagnitude(std::string_view text) {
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
      return std::nullopt;
  }
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (digits.empty() || error != std::errc() || stop != end)
    return std::nullopt;
  return value;
}

std::optional<std::int64_t> plainInteger(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+'))
    text.remove_prefix(1);
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return std::nullopt;
  const auto magnitude = plainMagnitude(text);
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (!magnitude || *magnitude > kLimit || (*magnitude == kLimit && !negative))
    return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - *magnitude)
                  : static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint64_t> plainUnsigned(std::string_view text) {
  if (text.empty() || text[0] == '+' || text[0] == '-')
    return std::nullopt;
  return plainMagnitude(text);
}

void checkNumbers(std::string_view text) {
  const auto integer = base::flags::parseInteger(text);
  const auto expected = plainInteger(text);
  require(integer.hasValue() == expected.has_value(), "integers accepted as a plain reading does");
  if (integer)
    require(*integer == *expected, "integers read to the plain reading's value");
  const auto magnitude = base::flags::parseUnsigned(text);
  const auto expectedMagnitude = plainUnsigned(text);
  require(magnitude.hasValue() == expectedMagnitude.has_value(),
          "unsigned numbers accepted as a plain reading does");
  if (magnitude)
    require(*magnitude == *expectedMagnitude, "unsigned numbers read to the plain reading's value");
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
  const auto result = base::flags::parse(table, args);
  if (const auto* error = std::get_if<base::flags::ParseError>(&result)) {
    require(isParseFailure(error->message), "a refusal is one of the five parse failures");
    return;
  }
  if (const auto* values = std::get_if<base::flags::Values>(&result)) {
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
