// Re-encodes an answer file on standard output as a run does (read into a tree, write it
// indented or compact, a line feed), so that whole-run time and peak memory can be measured:
//   /usr/bin/time -v norvane_reencode logs.json [--compact] > /dev/null
#include <cstdio>
#include <string_view>

#include "bench_input.h"
#include "norvane.h"
#include "output/console.h"
#include "output/pretty_print.h"
#include "platform/json/value.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--compact]\n", argv[0]);
    return 2;
  }
  const bool pretty = !(argc > 2 && std::string_view(argv[2]) == "--compact");
  auto object = norvane::json::JsonObject::read(norvane::bench::loadFile(argv[1]));
  if (!object) {
    std::fprintf(stderr, "ERROR: parse response: %s\n", object.error().c_str());
    return 1;
  }
  norvane::FdConsole console;
  norvane::prettyPrint(console, *object, pretty);
  return 0;
}
