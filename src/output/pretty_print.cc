// The answer document on standard output: the compact text it is held as, written whole, or
// indented chunk by chunk, so that a large answer is never held a second time.
#include "output/pretty_print.h"

#include <new>

#include "norvane.h"
#include "platform/json/writer.h"

namespace norvane {
namespace {

class ConsoleSink final : public json::TextSink {
 public:
  explicit ConsoleSink(Console& console) : console_(console) {}
  void write(std::string_view piece) override { console_.out(piece); }

 private:
  Console& console_;
};

}  // namespace

Expected<Ok, Failure> prettyPrint(Console& console, const json::JsonObject& object, bool pretty) {
  if (pretty) {
    ConsoleSink sink(console);
    try {
      json::writeIndented(object.text(), sink);
    } catch (const std::bad_alloc&) {
      return unexpected(writeOutOfMemory());
    }
  } else {
    console.out(object.text());
  }
  console.out("\n");
  return Ok{};
}

}  // namespace norvane
