#include "output/failure.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

// 2024-03-05 07:08:09, local time: a fixed clock for the fatal line.
std::tm fixedLocalTime() {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  return time;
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
    const Failure& f = c.failure;
    switch (f.form) {
      case FailureForm::plainError:
        EXPECT_EQ(plainErrorLine(f.message), c.line);
        break;
      case FailureForm::fatal:
        EXPECT_EQ(fatalLine(f.message, fixedLocalTime()), c.line);
        break;
      case FailureForm::status:
        EXPECT_EQ(statusFailureLine(f.httpStatus, f.message), c.line);
        break;
    }
  }
}

TEST(FailureTest, TheFatalStampIsZeroPaddedLocalTime) {
  std::tm early = fixedLocalTime();
  early.tm_year = 999 - 1900;
  early.tm_mon = 0;
  early.tm_mday = 1;
  early.tm_hour = 0;
  early.tm_min = 0;
  early.tm_sec = 0;
  EXPECT_EQ(fatalLine("m", early), "0999/01/01 00:00:00 m\n");
  std::tm late = fixedLocalTime();
  late.tm_mon = 11;
  late.tm_mday = 31;
  late.tm_hour = 23;
  late.tm_min = 59;
  late.tm_sec = 60;  // a leap second is shown as given
  EXPECT_EQ(fatalLine("m", late), "2024/12/31 23:59:60 m\n");
}

}  // namespace
}  // namespace norvane
