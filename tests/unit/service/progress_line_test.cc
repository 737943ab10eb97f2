#include "service/progress_line.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;

TEST(ProgressLineTest, SizesInTheUnitThatKeepsTheNumberBelow1024) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {KiB, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {MiB - 1, "1.0 MiB"},  // 1023.999 KiB would round to 1024.0 KiB
      {12 * MiB + 100 * KiB, "12.1 MiB"},
      {GiB - 1, "1.0 GiB"},
      {3 * GiB + GiB / 5, "3.2 GiB"},
      {5000 * GiB, "5000.0 GiB"},  // no larger unit
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(byteSizeText(bytes), text) << bytes;
}

TEST(ProgressLineTest, Durations) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0:00"},       {7, "0:07"},
                                                        {725, "12:05"},    {3599, "59:59"},
                                                        {3723, "1:02:03"}, {99 * 3600, "99:00:00"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(durationText(seconds), text) << seconds;
}

TEST(ProgressLineTest, Lines) {
  struct Case {
    ProgressFigures figures;
    const char* line;
  };
  const Case cases[] = {
      {{3 * MiB / 2, 12 * MiB, 640.0 * KiB},
       "Receiving 1.5 MiB of 12.0 MiB (12%) at 640.0 KiB/s, 0:17 left"},
      {{512, 2048, 1.0}, "Receiving 512 B of 2.0 KiB (25%) at 1 B/s, 25:36 left"},
      // Unknown total: neither the share nor the time left.
      {{3 * MiB / 2, std::nullopt, 640.0 * KiB}, "Receiving 1.5 MiB at 640.0 KiB/s"},
      // Zero rate: nothing to tell the time left from.
      {{0, 12 * MiB, 0}, "Receiving 0 B of 12.0 MiB (0%) at 0 B/s"},
      {{0, std::nullopt, 0}, "Receiving 0 B at 0 B/s"},
      // Done, or beyond an announced total (a wrong Content-Length): no time left.
      {{2 * GiB, 2 * GiB, 50.0 * MiB}, "Receiving 2.0 GiB of 2.0 GiB (100%) at 50.0 MiB/s"},
      {{3 * KiB, KiB, 10.0}, "Receiving 3.0 KiB of 1.0 KiB (100%) at 10 B/s"},
      {{0, 0, 0}, "Receiving 0 B of 0 B (100%) at 0 B/s"},
      // A time left of 100 hours or more tells nothing.
      {{0, 400 * KiB, 1.0}, "Receiving 0 B of 400.0 KiB (0%) at 1 B/s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressLine(c.figures), c.line);
}

TEST(ProgressLineTest, RateOverTheLastFewSeconds) {
  using namespace std::chrono_literals;
  const RateMeter::Clock::time_point t0{};
  RateMeter meter;
  EXPECT_EQ(meter.bytesPerSecond(), 0);
  meter.add(t0, 0);
  EXPECT_EQ(meter.bytesPerSecond(), 0);
  meter.add(t0, 100);  // no time between: no rate yet
  EXPECT_EQ(meter.bytesPerSecond(), 0);
  meter.add(t0 + 1s, 1000);
  EXPECT_DOUBLE_EQ(meter.bytesPerSecond(), 1000);
  meter.add(t0 + 2s, 3000);
  EXPECT_DOUBLE_EQ(meter.bytesPerSecond(), 1500);
  // A stall: the samples before the window go, and the rate falls to nothing.
  meter.add(t0 + 5s, 3000);
  meter.add(t0 + 8s, 3000);
  EXPECT_EQ(meter.bytesPerSecond(), 0);
  meter.add(t0 + 9s, 4000);
  EXPECT_DOUBLE_EQ(meter.bytesPerSecond(), 250);  // 1000 bytes over the 4 s since t0 + 5s
}

}  // namespace
}  // namespace norvane
