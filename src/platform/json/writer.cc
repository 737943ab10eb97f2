// Writing JSON text. The text goes through one fixed chunk that is handed to the sink when
// full, and the tree is walked with an explicit stack, so neither a large document nor a deep
// one costs more than the chunk and one frame per level.
#include "platform/json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/json/float_digits.h"
#include "platform/json/scan.h"
#include "platform/json/structural_index.h"
#include "platform/memory/short_bytes.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

constexpr std::size_t kSinkChunk = std::size_t{1} << 20;
constexpr std::size_t kTextChunk = std::size_t{16} << 10;

// Collects text in a fixed buffer and passes it on in full chunks. With `slack`, what is written
// through room() may run that far past a full chunk before the next put or room flushes it.
class ChunkWriter {
 public:
  ChunkWriter(TextSink& sink, std::size_t capacity, std::size_t slack = 0)
      : sink_(sink),
        buffer_(std::make_unique_for_overwrite<char[]>(capacity + slack)),
        pos_(buffer_.get()),
        end_(buffer_.get() + capacity) {}

  void flush() {
    if (pos_ != buffer_.get())
      sink_.write(std::string_view(buffer_.get(), static_cast<std::size_t>(pos_ - buffer_.get())));
    pos_ = buffer_.get();
  }

  void put(char c) {
    if (pos_ >= end_)
      flush();
    *pos_++ = c;
  }

  void put(const char* text, std::size_t size) {
    if (static_cast<std::ptrdiff_t>(size) > end_ - pos_) {
      putAcrossChunks(text, size);
      return;
    }
    memory::copyBytes(pos_, text, size);
    pos_ += size;
  }

  // Out of line, so that the common case above stays small enough to be inline everywhere.
  [[gnu::noinline]] void putAcrossChunks(const char* text, std::size_t size) {
    while (size > 0) {
      if (pos_ >= end_)
        flush();
      const std::size_t piece = std::min(size, static_cast<std::size_t>(end_ - pos_));
      std::memcpy(pos_, text, piece);
      pos_ += piece;
      text += piece;
      size -= piece;
    }
  }

  void put(std::string_view text) { put(text.data(), text.size()); }

  // At least `size` contiguous bytes (small: a number), to be claimed with commit().
  char* room(std::size_t size) {
    if (end_ - pos_ < static_cast<std::ptrdiff_t>(size))
      flush();
    return pos_;
  }
  void commit(char* end) { pos_ = end; }

 private:
  TextSink& sink_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
};

}  // namespace

char* writeNumber(char* out, double value) {
  // Non-finite values cannot be read from text and the program builds none; should one
  // appear anyway it is written as null rather than as text that is not JSON.
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return out + 4;
  }
  // Integral values below 2^53 are their own shortest digits.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (std::fabs(value) < kExactIntegers && value == std::trunc(value)) {
    if (value == 0 && std::signbit(value)) {
      std::memcpy(out, "-0", 2);
      return out + 2;
    }
    return std::to_chars(out, out + kFloatTextCapacity, static_cast<std::int64_t>(value)).ptr;
  }
  const FloatDigits digits = shortestDigits(value);
  const double magnitude = std::fabs(value);
  if (magnitude < kLeastPlain || magnitude >= 1e21)
    return writeExponent(out, digits, 1);
  return writePlain(out, digits);
}

std::string_view asciiEscape(unsigned char c, char (&scratch)[6]) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::memcpy(scratch, "\\u00", 4);
      scratch[4] = kHex[c >> 4];
      scratch[5] = kHex[c & 0xF];
      return std::string_view(scratch, 6);
    }
  }
}

namespace {

class TreeWriter {
 public:
  TreeWriter(TextSink& sink, std::size_t chunk, Layout layout)
      : out_(sink, chunk), indented_(layout == Layout::indented) {}

  void write(const Value& root);

 private:
  struct Frame {
    const Value* container;
    std::size_t index;
    std::size_t size;
  };

  void writeValue(const Value& value);
  void writeString(std::string_view text);
  void newLine(std::size_t depth);

  ChunkWriter out_;
  bool indented_;
  std::vector<Frame> stack_;
};

void TreeWriter::write(const Value& root) {
  writeValue(root);
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const bool isObject = frame.container->kind() == Kind::object;
    if (frame.index == frame.size) {
      stack_.pop_back();
      if (indented_)
        newLine(stack_.size());
      out_.put(isObject ? '}' : ']');
      continue;
    }
    if (frame.index > 0)
      out_.put(',');
    if (indented_)
      newLine(stack_.size());
    const Value* next = nullptr;
    if (isObject) {
      const Member& member = frame.container->members()[frame.index];
      writeString(member.key());
      out_.put(':');
      if (indented_)
        out_.put(' ');
      next = &member.value();
    } else {
      next = &frame.container->elements()[frame.index];
    }
    ++frame.index;
    writeValue(*next);  // may push a frame: `frame` is not used again
  }
  out_.flush();
}

// Writes a scalar or an empty container whole; opens any other container on the stack.
void TreeWriter::writeValue(const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      out_.put("null");
      return;
    case Kind::boolean:
      out_.put(value.asBool() ? std::string_view("true") : std::string_view("false"));
      return;
    case Kind::number: {
      char* at = out_.room(kFloatTextCapacity);
      out_.commit(writeNumber(at, value.asNumber()));
      return;
    }
    case Kind::integer: {
      char* at = out_.room(kFloatTextCapacity);
      out_.commit(std::to_chars(at, at + kFloatTextCapacity, value.asInteger()).ptr);
      return;
    }
    case Kind::unsignedInteger: {
      char* at = out_.room(kFloatTextCapacity);
      out_.commit(std::to_chars(at, at + kFloatTextCapacity, value.asUnsigned()).ptr);
      return;
    }
    case Kind::string:
      writeString(value.asString());
      return;
    case Kind::array:
    case Kind::object: {
      const bool isObject = value.kind() == Kind::object;
      const std::size_t size = isObject ? value.members().size() : value.elements().size();
      out_.put(isObject ? '{' : '[');
      if (size == 0)
        out_.put(isObject ? '}' : ']');
      else
        stack_.push_back({&value, 0, size});
      return;
    }
  }
}

void TreeWriter::writeString(std::string_view text) {
  out_.put('"');
  const char* p = text.data();
  const char* end = p + text.size();
  char scratch[6];
  while (p < end) {
    const char* plainEnd = scan::skipPlain<scan::Html::escaped>(p, end);
    out_.put(p, static_cast<std::size_t>(plainEnd - p));
    p = plainEnd;
    if (p == end)
      break;
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out_.put(asciiEscape(c, scratch));
      ++p;
      continue;
    }
    const text::utf8::Decoded decoded = text::utf8::decode(std::string_view(p, end - p));
    if (!decoded.valid)
      out_.put("\\ufffd");
    else if (decoded.codePoint == 0x2028)
      out_.put("\\u2028");
    else if (decoded.codePoint == 0x2029)
      out_.put("\\u2029");
    else
      out_.put(p, decoded.size);
    p += decoded.size;
  }
  out_.put('"');
}

// A line feed and the blanks of the usual depths, so that a line's start is one piece: answers
// have millions of lines.
constexpr std::size_t kLineBlanks = 128;
constexpr std::array<char, 1 + kLineBlanks> kLine = [] {
  std::array<char, 1 + kLineBlanks> line{};
  line.fill(' ');
  line[0] = '\n';
  return line;
}();

// `first`, then `blanks` blanks in pieces: lines deeper than kLine holds.
[[gnu::noinline]] void putDeepLine(ChunkWriter& out, char first, std::size_t blanks) {
  out.put(first);
  while (blanks > 0) {
    const std::size_t piece = std::min(blanks, kLineBlanks);
    out.put(kLine.data() + 1, piece);
    blanks -= piece;
  }
}

void TreeWriter::newLine(std::size_t depth) {
  if (2 * depth > kLineBlanks) {
    putDeepLine(out_, '\n', 2 * depth);
    return;
  }
  out_.put(kLine.data(), 1 + 2 * depth);
}

class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  void write(std::string_view piece) override { text_.append(piece); }

 private:
  std::string& text_;
};

// What the indented text puts for each structural character c of the compact text: c itself
// when after[c] is 1 (else c starts the next run, after the line), then first[c], then on a new
// line (lineMask[c] all ones) the indent of the depth c leaves, indentStep[c] added. Word-sized
// rows side by side, so that each lookup is one load from one base.
struct MarkRules {
  std::array<std::size_t, 256> after{}, indentStep{}, lineMask{};
  std::array<char, 256> first{};

  constexpr void set(char c, std::size_t isAfter, std::size_t step, bool newLine) {
    const auto at = static_cast<unsigned char>(c);
    after[at] = isAfter;
    indentStep[at] = step;
    lineMask[at] = newLine ? ~std::size_t{0} : 0;
    first[at] = newLine ? '\n' : ' ';
  }
};

constexpr MarkRules kMarkRules = [] {
  MarkRules rules;
  rules.set(':', 1, 0, false);
  rules.set(',', 1, 0, true);
  for (const char open : {'{', '['})
    rules.set(open, 1, 2, true);
  for (const char close : {'}', ']'})
    rules.set(close, 0, ~std::size_t{1}, true);  // adds -2
  return rules;
}();

// Runs and line starts up to this size are written as one fixed-size copy, reading and writing
// past their end; longer ones (long strings, lines deeper than 15 levels) piece by piece.
constexpr std::size_t kShortCopy = 32;
static_assert(kShortCopy <= kLine.size());

// A block of 64 marks writes at most this much through the fixed-size copies: each mark a run of
// up to 32 bytes and a line of up to 33, and the last copy its 32 bytes.
constexpr std::size_t kBlockRoom = kIndexBlock * (2 * kShortCopy + 1) + kShortCopy;
// The text read for one index: 16 KiB, whose marks stay in the first-level cache.
constexpr std::size_t kStretchBlocks = 256;

// Indents compact text in two passes over each stretch: the structural index marks where the
// layout changes, then the bytes between two marks are copied as they stand and each mark is
// replaced by its rule's text. The text is written straight into the chunk handed to the sink.
class Indenter {
 public:
  Indenter(TextSink& sink, ScanWidth width) : index_(width), out_(sink, kSinkChunk, kBlockRoom) {}

  void write(std::string_view compact);

 private:
  void indentStretch(const char* text, std::size_t blocks);
  void indentBlocks(const char* text, std::size_t blocks);

  StructuralIndex index_;
  ChunkWriter out_;
  const char* copied_ = nullptr;  // where the run not yet written starts
  std::size_t indent_ = 0;        // two blanks a level
  std::array<std::uint64_t, kStretchBlocks> marks_{};
};

void Indenter::write(std::string_view compact) {
  // The fixed-size copies read up to 32 bytes past a block, and the index one: the last whole
  // blocks and the rest go through a padded copy of their own.
  const std::size_t size = compact.size();
  if (size == 0)
    return;
  const std::size_t mainBlocks = size >= 2 * kIndexBlock ? (size - kIndexBlock) / kIndexBlock : 0;
  const char* text = compact.data();
  copied_ = text;
  for (std::size_t block = 0; block < mainBlocks; block += kStretchBlocks)
    indentStretch(text + block * kIndexBlock, std::min(kStretchBlocks, mainBlocks - block));
  const char* tailStart = text + mainBlocks * kIndexBlock;
  out_.put(copied_, static_cast<std::size_t>(tailStart - copied_));

  const std::size_t tailSize = size - mainBlocks * kIndexBlock;  // below 128 bytes
  std::array<char, 3 * kIndexBlock> tail;
  tail.fill(' ');
  std::memcpy(tail.data(), tailStart, tailSize);
  copied_ = tail.data();
  indentStretch(tail.data(), (tailSize + kIndexBlock - 1) / kIndexBlock);
  out_.put(copied_, static_cast<std::size_t>(tail.data() + tailSize - copied_));
  out_.flush();
}

void Indenter::indentStretch(const char* text, std::size_t blocks) {
  index_.mark(text, blocks, marks_.data());
  indentBlocks(text, blocks);
}

void Indenter::indentBlocks(const char* text, std::size_t blocks) {
  // Kept in locals, which writes through `out` cannot alias. A block writes at most kBlockRoom
  // through the fixed-size copies, which the chunk's slack takes.
  char* out = out_.room(0);
  const char* copied = copied_;
  std::size_t indent = indent_;
  const char* block = text;
  for (std::size_t k = 0; k < blocks; ++k, block += kIndexBlock) {
    out_.commit(out);
    out = out_.room(1);
    for (std::uint64_t marks = marks_[k]; marks != 0; marks &= marks - 1) {
      const char* at = block + static_cast<std::uint64_t>(__builtin_ctzll(marks));
      const auto c = static_cast<unsigned char>(*at);
      const char* runEnd = at + kMarkRules.after[c];
      const auto run = static_cast<std::size_t>(runEnd - copied);
      if (run <= kShortCopy) [[likely]] {
        std::memcpy(out, copied, kShortCopy);
        out += run;
      } else {
        out_.commit(out);
        out_.putAcrossChunks(copied, run);
        out = out_.room(0);
      }
      copied = runEnd;
      indent += kMarkRules.indentStep[c];
      const std::size_t blanks = indent & kMarkRules.lineMask[c];
      if (blanks < kShortCopy) [[likely]] {
        std::memcpy(out, kLine.data(), kShortCopy);
        *out = kMarkRules.first[c];
        out += 1 + blanks;
      } else {
        out_.commit(out);
        putDeepLine(out_, kMarkRules.first[c], blanks);
        out = out_.room(0);
      }
    }
  }
  out_.commit(out);
  copied_ = copied;
  indent_ = indent;
}

}  // namespace

void write(const Value& value, Layout layout, TextSink& sink) {
  TreeWriter(sink, kSinkChunk, layout).write(value);
}

std::string toText(const Value& value, Layout layout) {
  std::string text;
  StringSink sink(text);
  TreeWriter(sink, kTextChunk, layout).write(value);
  return text;
}

void writeIndented(std::string_view compact, TextSink& sink) {
  writeIndented(compact, sink, widestScan());
}

void writeIndented(std::string_view compact, TextSink& sink, ScanWidth width) {
  Indenter(sink, width).write(compact);
}

std::string numberText(double value) {
  char text[kFloatTextCapacity];
  return std::string(text, writeNumber(text, value));
}

}  // namespace platform::json
