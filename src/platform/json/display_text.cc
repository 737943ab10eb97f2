// Display text of values, walked with an explicit stack so that depth never reaches the
// thread's stack.
#include "platform/json/display_text.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/json/float_digits.h"
#include "platform/text/utf8.h"

namespace platform::json {
namespace {

// Renders a value tree as message text without recursion. Scalars are appended at once, while an
// array or object writes its opening and pushes a frame that remembers the next child to visit.
// The loop in displayText then serves the top frame, one child per turn, until the stack is empty.
// Frames hold pointers into the tree, so the tree must stay in place during the walk. The string
// formatting at the end builds on that text.
struct Frame {
  const json::Value* container;
  std::size_t index;
  std::size_t size;
};

template <class Integer>
void appendInteger(std::string& out, Integer value) {
  // The longest 64-bit values take 20 characters, sign included, so the conversion always fits.
  // to_chars writes no terminator; its end pointer bounds the append.
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Appends a scalar whole; appends the opening of a container and pushes it.
void appendValue(std::string& out, const json::Value& value, std::vector<Frame>& stack) {
  switch (value.kind()) {
    case json::Kind::null:
      out += "<nil>";
      return;
    case json::Kind::boolean:
      out += value.asBool() ? "true" : "false";
      return;
    case json::Kind::number:
      out += displayNumber(value.asNumber());
      return;
    case json::Kind::integer:
      appendInteger(out, value.asInteger());
      return;
    case json::Kind::unsignedInteger:
      appendInteger(out, value.asUnsigned());
      return;
    case json::Kind::string:
      out += value.asString();
      return;
    case json::Kind::array:
      out += '[';
      stack.push_back({&value, 0, value.elements().size()});
      return;
    case json::Kind::object:
      out += "map[";
      stack.push_back({&value, 0, value.members().size()});
      return;
  }
}

// formatString deals with null and string values before it asks for a name, so those two cases
// only complete the switch.
const char* kindName(json::Kind kind) {
  switch (kind) {
    case json::Kind::boolean:
      return "bool";
    case json::Kind::number:
      return "float64";
    case json::Kind::integer:
      return "int64";
    case json::Kind::unsignedInteger:
      return "uint64";
    case json::Kind::array:
      return "[]interface {}";
    case json::Kind::object:
      return "map[string]interface {}";
    case json::Kind::null:
    case json::Kind::string:
      break;
  }
  return "string";
}

}  // namespace

std::string displayText(const json::Value& value) {
  std::string out;
  std::vector<Frame> stack;
  appendValue(out, value, stack);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // Arrays and maps share the closing bracket. An empty container reaches this on its first turn
    // and gives [] or map[].
    if (frame.index == frame.size) {
      out += ']';
      stack.pop_back();
      continue;
    }
    if (frame.index > 0)
      out += ' ';
    const json::Value* next = nullptr;
    if (frame.container->kind() == json::Kind::object) {
      const json::Member& member = frame.container->members()[frame.index];
      out += member.key();
      out += ':';
      next = &member.value();
    } else {
      next = &frame.container->elements()[frame.index];
    }
    // Advanced before the child is appended, because a push can reallocate the stack and leave
    // this reference dangling.
    ++frame.index;
    appendValue(out, *next, stack);  // may push a frame: `frame` is not used again
  }
  return out;
}

std::string displayText(const json::JsonObject& object) {
  // The null object would otherwise print as <nil>, since its value is null.
  return object.isNull() ? std::string("map[]") : displayText(object.value());
}

std::string displayNumber(double value) {
  // NaN and infinities must leave here: shortestDigits scans for an 'e' that their text lacks.
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "+Inf" : "-Inf";
  const FloatDigits digits = shortestDigits(value);
  char text[kFloatTextCapacity];
  // The exponent is that of the first digit: 100000 has 5 and stays plain, 1000000 has 6 and
  // becomes 1e+06; 0.0001 has -4 and stays plain, 0.00001 becomes 1e-05.
  const bool exponentForm = digits.exponent < -4 || digits.exponent >= 6;
  char* end = exponentForm ? writeExponent(text, digits, 2) : writePlain(text, digits);
  return std::string(text, end);
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t length = text::utf8::countCodePoints(text);
  // Both numbers are unsigned, so without this test a longer text would wrap the subtraction to a
  // huge count.
  if (length < width)
    out.append(width - length, ' ');
  return out;
}

std::string formatString(const json::Value* value, std::size_t width) {
  if (value == nullptr || value->isNull())
    return "%!s(<nil>)";
  if (value->kind() == json::Kind::string)
    return padRight(value->asString(), width);
  // The number 5 at width 3 gives %!s(float64=5  ), with the blanks inside the parentheses.
  return std::string("%!s(") + kindName(value->kind()) + "=" +
         padRight(displayText(*value), width) + ")";
}

}  // namespace platform::json
