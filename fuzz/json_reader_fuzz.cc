// Fuzzes the JSON reader: whatever it accepts writes back, compact and indented, as valid UTF-8
// text that reads to an equal tree; nesting is refused exactly past the depth limit. Fed in
// pieces of random sizes, its two sinks agree with each other and with the whole text; the
// compact text indents, at every scan width, to what the writer indents.
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "norvane.h"
#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"
#include "platform/json/tree_builder.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace norvane::fuzz {
namespace {

using json::Kind;
using json::Value;

bool equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind())
    return false;
  switch (a.kind()) {
    case Kind::null:
      return true;
    case Kind::boolean:
      return a.asBool() == b.asBool();
    case Kind::number:  // bit for bit, so that -0 and 0 differ
      return std::bit_cast<std::uint64_t>(a.asNumber()) ==
             std::bit_cast<std::uint64_t>(b.asNumber());
    case Kind::string:
      return a.asString() == b.asString();
    case Kind::array: {
      const auto x = a.elements(), y = b.elements();
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!equal(x[i], y[i]))
          return false;
      return true;
    }
    case Kind::object: {
      const auto x = a.members(), y = b.members();
      if (x.size() != y.size())
        return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].key() != y[i].key() || !equal(x[i].value(), y[i].value()))
          return false;
      return true;
    }
    case Kind::integer:
    case Kind::unsignedInteger:
      return false;  // never read from text
  }
  return false;
}

// Arrays and objects nested in `value`, counting `value` itself.
std::size_t depthOf(const Value& value) {
  std::size_t deepest = 0;
  for (const Value& element : value.elements())
    deepest = std::max(deepest, depthOf(element));
  for (const json::Member& member : value.members())
    deepest = std::max(deepest, depthOf(member.value()));
  const bool container = value.kind() == Kind::array || value.kind() == Kind::object;
  return deepest + (container ? 1 : 0);
}

// The deepest nesting of brackets and braces in a text the reader accepted. It can exceed the
// tree's depth: a duplicate key's earlier value is read, then dropped.
std::size_t textDepth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Every string of the tree is valid UTF-8 and its members come in strictly ascending key order.
bool wellFormed(const Value& value) {
  if (value.kind() == Kind::string)
    return isWellFormedUtf8(value.asString());
  for (const Value& element : value.elements())
    if (!wellFormed(element))
      return false;
  const auto members = value.members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!isWellFormedUtf8(members[i].key()) || !wellFormed(members[i].value()))
      return false;
    if (i > 0 && !(members[i - 1].key() < members[i].key()))
      return false;
  }
  return true;
}

std::string wrapped(std::string_view text, std::size_t levels) {
  return std::string(levels, '[') + std::string(text) + std::string(levels, ']');
}

void checkWriteBack(const Value& original, json::Layout layout) {
  const std::string text = json::toText(original, layout);
  require(isWellFormedUtf8(text), "written text is valid UTF-8");
  auto again = json::read(text);
  require(again.hasValue(), "written text reads back");
  require(equal(original, again->root()), "written text reads back to an equal tree");
}

// The input nested inside further arrays up to a limit reads; one level more fails. Checked at
// a small limit on every input (the full one costs 20 kB of brackets a run) and at the real
// limit once, at start.
void checkDepthLimit(std::string_view text, std::size_t depth, std::size_t limit) {
  const json::ReadOptions options{limit};
  require(json::read(wrapped(text, limit - depth), options).hasValue(),
          "nesting to the limit is read");
  require(!json::read(wrapped(text, limit - depth + 1), options).hasValue(),
          "nesting past the limit is refused");
}

void checkDepth(std::string_view text, const Value& root) {
  const std::size_t depth = textDepth(text);
  require(depthOf(root) <= depth, "a tree nests no deeper than its text");
  require(depth <= json::ReadOptions{}.maxDepth, "an accepted text nests at most to the limit");
  if (depth > 0) {
    require(json::read(text, {depth}).hasValue(), "a text reads with a limit of its own depth");
    require(!json::read(text, {depth - 1}).hasValue(), "a text fails one level below its depth");
  }
  constexpr std::size_t kSmallLimit = 64;
  if (depth <= kSmallLimit)
    checkDepthLimit(text, depth, kSmallLimit);
}

// Piece sizes drawn from the input's own bytes and `salt`, so that a run repeats: mostly tiny,
// so that cuts fall inside tokens, now and then large.
std::vector<std::size_t> pieceSizes(std::string_view text, std::uint64_t salt) {
  std::uint64_t state = 0x9E3779B97F4A7C15u ^ text.size() ^ salt << 32;
  for (const char c : text)
    state = (state ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  std::vector<std::size_t> sizes;
  for (std::size_t covered = 0; covered < text.size();) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const std::size_t size = state % 8 == 0 ? 1 + state % 4096 : 1 + state % 7;
    sizes.push_back(size);
    covered += size;
  }
  return sizes;
}

template <json::ReadSink Sink>
Expected<Ok, std::string> readInPieces(Sink& sink, std::string_view text, std::uint64_t salt) {
  json::Reader reader(sink);
  std::size_t at = 0;
  for (const std::size_t size : pieceSizes(text, salt)) {
    reader.feed(text.substr(at, size));
    at += size;
  }
  return reader.finish();
}

// Each sink, fed in pieces of its own, accepts the texts read() accepts and fails the same way;
// the tree sink builds read()'s tree, the encoder sink the compact text the writer gives for
// the tree sink's document, and indenting that text gives the writer's indented text.
void checkSinks(std::string_view text, const Expected<json::Document, std::string>& whole) {
  json::TreeBuilder tree;
  const auto built = readInPieces(tree, text, 1);
  json::CompactEncoder encoder;
  const auto encoded = readInPieces(encoder, text, 2);
  require(built.hasValue() == whole.hasValue(), "the tree sink in pieces accepts the same texts");
  require(encoded.hasValue() == whole.hasValue(), "the encoder in pieces accepts the same texts");
  if (!whole) {
    require(built.error() == whole.error(), "the tree sink in pieces fails the same way");
    require(encoded.error() == whole.error(), "the encoder in pieces fails the same way");
    return;
  }
  const json::Document document = tree.take();
  require(equal(document.root(), whole->root()), "the tree sink in pieces builds the same tree");
  require(encoder.text() == json::toText(document.root(), json::Layout::compact),
          "the encoder builds the compact text of the tree sink's document");
  const std::string expected = json::toText(document.root(), json::Layout::indented);
  for (const json::ScanWidth width :
       {json::ScanWidth::bytes, json::ScanWidth::sse2, json::ScanWidth::avx2}) {
    if (!json::runs(width))
      continue;
    std::string indented;
    struct Collect final : json::TextSink {
      std::string& text;
      explicit Collect(std::string& t) : text(t) {}
      void write(std::string_view piece) override { text.append(piece); }
    } sink(indented);
    json::writeIndented(encoder.text(), sink, width);
    require(indented == expected,
            "indenting the compact text, at every scan width, gives the indented text");
  }
}

}  // namespace
}  // namespace norvane::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace norvane;
  for (const std::string_view innermost : {"0", "[]", "{}", R"({"k":[null]})", R"( "s" )"}) {
    const auto document = json::read(innermost);
    fuzz::require(document.hasValue(), "the depth seeds read");
    fuzz::checkDepthLimit(innermost, fuzz::textDepth(innermost), json::ReadOptions{}.maxDepth);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvane;
  using norvane::fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = json::read(text);
  fuzz::checkSinks(text, document);
  if (!document) {
    require(!document.error().empty(), "a refusal says why");
    return 0;
  }
  const json::Value& root = document->root();
  require(fuzz::wellFormed(root), "strings are valid UTF-8 and keys unique and ordered");
  fuzz::checkWriteBack(root, json::Layout::compact);
  fuzz::checkWriteBack(root, json::Layout::indented);
  fuzz::checkDepth(text, root);
  return 0;
}
