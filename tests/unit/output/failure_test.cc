#include "output/failure.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

// A local time as a calendar shows it (months from 1): a fixed clock for the fatal line.
std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

std::tm fixedLocalTime() {
  return localTime(2024, 3, 5, 7, 8, 9);
}

TEST(FailureTest, EachFormHasItsOwnLine) {
  struct Case {
    Failure failure;
    std::string line;
  } cases[] = {
      {Failure::plainError("ERROR: --token and --cert are mutually exclusive"),
       "ERROR: --token and --cert are mutually exclusive\n"},
      {Failure::plainError("ERROR: x\n"), "ERROR: x\n\n"},
      {Failure::plainError(""), "\n"},
      {Failure::fatal("ERROR: health check: Connection refused"),
       "2024/03/05 07:08:09 ERROR: health check: Connection refused\n"},
      // The fatal line adds a line feed only when the message lacks one.
      {Failure::fatal("ERROR: first\nsecond\n"), "2024/03/05 07:08:09 ERROR: first\nsecond\n"},
      {Failure::fatal(""), "2024/03/05 07:08:09 \n"},
      {Failure::status(500, "<html>oops</html>"), "Error 500: <html>oops</html>\n"},
      // The body is shown exactly as received, its own line feed included.
      {Failure::status(401, "invalid token\n"), "Error 401: invalid token\n\n"},
      {Failure::status(204, ""), "Error 204: \n"},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    writeFailure(console, c.failure, "usage\n", fixedLocalTime());
    EXPECT_EQ(console.errText(), c.line);
    EXPECT_EQ(console.outText(), "");
  }
  RecordingConsole console;
  writeFailure(console, Failure::plainError("ERROR: x", UsageListing::follows), "usage\n",
               fixedLocalTime());
  EXPECT_EQ(console.errText(), "ERROR: x\nusage\n");
}

TEST(FailureTest, TheFatalStampIsZeroPaddedLocalTime) {
  EXPECT_EQ(fatalLine("m", localTime(999, 1, 1, 0, 0, 0)), "0999/01/01 00:00:00 m\n");
  // A leap second is shown as given.
  EXPECT_EQ(fatalLine("m", localTime(2024, 12, 31, 23, 59, 60)), "2024/12/31 23:59:60 m\n");
}

}  // namespace
}  // namespace norvane
