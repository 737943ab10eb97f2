// The reader is a state machine over the tokens between values; a string is read across any
// number of pieces, and the few bytes a decision needs to see at once (a number, a literal, an
// escape, a UTF-8 sequence, the character a fault names) are carried over to the next piece
// when a piece ends among them. It keeps its own stack of open arrays and objects instead of
// recursing, so nesting costs heap memory, never the thread's stack. Here: the hand-over of
// pieces and the words of the faults; the token loop, which calls the sink, is in the header.
#include "platform/json/reader.h"

#include <algorithm>

#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

constexpr const char* kEndOfInput = "unexpected end of JSON input";

// The least a carried token is given of the next piece at a time; it doubles while the token
// goes on, so that a long number costs linear time.
constexpr std::size_t kFirstStitch = 64;

// The value of a hex digit, or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The character at `p` as a fault names it: in single quotes, escaped like %q. Fails as
// text::quote does.
Expected<std::string, std::string> quoteCharacter(const char* p, const char* end) {
  const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p, end - p));
  auto quoted = text::quote(std::string_view(p, decoded.size));
  if (!quoted)
    return unexpected(std::move(quoted).error());
  std::string inner = quoted->substr(1, quoted->size() - 2);
  if (inner == "\\\"")
    inner = "\"";
  else if (inner == "'")
    inner = "\\'";
  return "'" + inner + "'";
}

// A number as a fault shows it: whole when short, else its start.
std::string shortened(std::string_view literal) {
  constexpr std::size_t kShown = 40;
  if (literal.size() <= kShown)
    return std::string(literal);
  return std::string(literal.substr(0, kShown)) + "...";
}

}  // namespace

bool ReaderBase::feed(std::string_view piece) {
  if (failed_)
    return false;
  if (!carry_.empty())
    piece = stitch(piece);
  if (failed_)
    return false;
  if (!piece.empty() && carry_.empty()) {
    const char* end = piece.data() + piece.size();
    const char* resume = run(piece.data(), end, false);
    if (failed_)
      return false;
    carry_.assign(resume, end);
  }
  return true;
}

// Reads the carried text with the start of `piece` until the reading gets past the carried
// bytes; returns the rest of the piece, to be read where it lies. A token still unfinished is
// tried again only once the carried text has doubled, so small pieces cost linear time too.
std::string_view ReaderBase::stitch(std::string_view piece) {
  while (!carry_.empty() && !piece.empty()) {
    const std::size_t carried = carry_.size();
    const std::size_t wanted =
        std::max({carried, kFirstStitch, retryAt_ - std::min(retryAt_, carried)});
    const std::size_t taken = std::min(piece.size(), wanted);
    carry_.append(piece.data(), taken);
    if (carry_.size() < retryAt_)
      return {};  // all of the piece went to the carried text
    const char* resume = run(carry_.data(), carry_.data() + carry_.size(), false);
    if (failed_)
      return {};
    const auto used = static_cast<std::size_t>(resume - carry_.data());
    if (used >= carried) {
      carry_.clear();
      retryAt_ = 0;
      return piece.substr(used - carried);
    }
    carry_.erase(0, used);
    retryAt_ = 2 * carry_.size();
    piece.remove_prefix(taken);
  }
  return piece;
}

Expected<Ok, std::string> ReaderBase::finish() {
  if (!failed_)
    run(carry_.data(), carry_.data() + carry_.size(), true);
  carry_.clear();
  if (failed_)
    return unexpected(error_);
  return Ok{};
}

Expected<Ok, std::string> ReaderBase::readWhole(std::string_view text) {
  if (!failed_)
    run(text.data(), text.data() + text.size(), true);
  if (failed_)
    return unexpected(error_);
  return Ok{};
}

// Reads [p, end) as far as it can be read; returns where the reading must resume with more
// text (end when all was read). At the final piece the text ends at `end`.
const char* ReaderBase::run(const char* p, const char* end, bool final) {
  static const char kNothing = 0;
  if (p == nullptr)  // an empty text may come without storage; nullptr means "stopped" here
    p = end = &kNothing;
  end_ = end;
  final_ = final;
  resume_ = end;
  walk(p);
  return resume_;
}

const char* ReaderBase::fail(std::string message) {
  error_ = std::move(message);
  failed_ = true;
  return nullptr;
}

const char* ReaderBase::failAtEnd() {
  return fail(kEndOfInput);
}

const char* ReaderBase::failAt(const char* at, const char* context) {
  if (at >= end_)
    return failAtEnd();
  auto shown = quoteCharacter(at, end_);
  return fail(shown ? "invalid character " + *shown + " " + context : std::move(shown).error());
}

const char* ReaderBase::failAtToken(const char* at, const char* context, const char* token) {
  if (!final_ && at < end_ && static_cast<unsigned char>(*at) >= 0x80 &&
      end_ - at < kSequenceLookahead)
    return suspend(token);
  return failAt(at, context);
}

const char* ReaderBase::failInLiteral(const char* at, std::string_view word, std::size_t index,
                                      const char* token) {
  const std::string context =
      "in literal " + std::string(word) + " (expecting '" + word[index] + "')";
  return failAtToken(at, context.c_str(), token);
}

const char* ReaderBase::failOutOfRange(std::string_view number) {
  return fail("number " + shortened(number) + " out of range");
}

const char* ReaderBase::readHex4(const char* at, char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at + i >= end_)
      return failAtEnd();
    const int digit = hexValue(at[i]);
    if (digit < 0)
      return failAt(at + i, "in \\u hexadecimal character escape");
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return at + 4;
}

char32_t ReaderBase::followingEscape(const char* p) const {
  if (end_ - p < 6 || p[0] != '\\' || p[1] != 'u')
    return 0;
  char32_t unit = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0)
      return 0;
    unit = unit << 4 | static_cast<char32_t>(digit);
  }
  return unit;
}

}  // namespace platform::json
