/*
 * Checks that a JSON answer is written to standard output with sorted keys, compact or indented by
 * two blanks, and ended by a line feed. A second test runs the indenting in a child process short
 * of memory and expects an error instead of a crash.
 */
#include "output/pretty_print.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norvane {
namespace {

// Text that cannot be read is reported here, and the caller gets a default object instead of the
// value of a failed result.
json::JsonObject readObject(std::string_view text) {
  memory::ByteBuffer buffer;
  buffer.append(text);
  auto object = json::JsonObject::read(std::move(buffer));
  EXPECT_TRUE(object) << text;
  return object ? std::move(*object) : json::JsonObject();
}

TEST(PrettyPrintTest, WritesTheAnswerAndALineFeedToStandardOutput) {
  // Of two equal keys the later value is kept, and U+2028 is written as an escape.
  struct Case {
    std::string in;
    bool pretty;
    std::string out;
  } cases[] = {
      {R"({"b":1,"a":{"d":[],"c":{}}})", false, "{\"a\":{\"c\":{},\"d\":[]},\"b\":1}\n"},
      {R"({"b":1,"a":{"d":[],"c":{}}})", true,
       "{\n  \"a\": {\n    \"c\": {},\n    \"d\": []\n  },\n  \"b\": 1\n}\n"},
      {R"({"k":"<x>","k":"\u2028"})", false, "{\"k\":\"\\u2028\"}\n"},
      {R"({"id": 1234567})", true, "{\n  \"id\": 1234567\n}\n"},
      {"null", true, "null\n"},
      {"null", false, "null\n"},
      {" {} ", true, "{}\n"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    EXPECT_TRUE(prettyPrint(console, readObject(c.in), c.pretty)) << c.in;
    EXPECT_EQ(console.outText(), c.out) << c.in;
    EXPECT_EQ(console.errText(), "") << c.in;
  }
}

// The sanitizers' runtimes reserve their address space up front: a limit leaves them unmoved.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Leaves the process `spare` bytes of address space beyond what it has mapped now.
void limitAddressSpace(std::size_t spare) {
  // The first number in statm is the mapped size in pages. If it cannot be read, pages is 0 and
  // the limit is `spare` alone.
  std::size_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1)
      pages = 0;
    std::fclose(statm);
  }
  const rlim_t limit = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + spare;
  const rlimit bound{limit, limit};
  setrlimit(RLIMIT_AS, &bound);
}

TEST(PrettyPrintDeathTest, MemoryForTheIndentingThatCannotBeHadIsAFailure) {
  if (kSanitized)
    GTEST_SKIP() << "a sanitizer's runtime reserves its address space up front";
  // Read before the limit is set, so only the printing runs short of memory. The limit binds the
  // child process that EXPECT_EXIT starts, and the tests after this one keep their memory.
  const json::JsonObject object = readObject(R"({"a":[1,2]})");
  EXPECT_EXIT(
      {
        RecordingConsole console;
        limitAddressSpace(std::size_t{256} << 10);
        const auto printed = prettyPrint(console, object, true);
        const bool failed =
            !printed && printed.error().message == "ERROR: marshal response: out of memory";
        std::_Exit(failed && console.outText().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace norvane
