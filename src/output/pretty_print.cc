// The answer document on standard output, streamed chunk by chunk so that a large answer is
// never held a second time as text.
#include "output/pretty_print.h"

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

void prettyPrint(Console& console, const json::JsonObject& object, bool pretty) {
  ConsoleSink sink(console);
  json::write(object.value(), pretty ? json::Layout::indented : json::Layout::compact, sink);
  console.out("\n");
}

}  // namespace norvane
