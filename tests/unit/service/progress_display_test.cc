/*
 * Drives the progress display with a hand-moved clock, so that redraw timing and rates come out
 * exactly without waiting. Each step sets the time and reports a byte count, and the console
 * records the status lines drawn, with an empty one for the erasure.
 */
#include "service/progress_display.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressDisplay::Clock;
using Lines = std::vector<std::string>;

// A display on a recording console with a clock the test moves.
struct Fixture {
  RecordingConsole console;
  Clock::time_point now{};
  ProgressDisplay display;

  // The clock callback captures `this`, so the fixture must stay where it was built.
  explicit Fixture(ProgressStart start) : display(console, start, [this] { return now; }) {}
  void at(std::chrono::milliseconds when, std::int64_t received,
          std::optional<std::int64_t> total = std::nullopt) {
    now = Clock::time_point{} + when;
    display.progress({received, total});
  }
};

TEST(ProgressDisplayTest, ADownloadShowsAtOnceRedrawsAFewTimesASecondAndIsErased) {
  Fixture f(ProgressStart::atOnce);
  f.display.begin();
  f.at(0ms, 0, 4096);
  f.at(100ms, 1024, 4096);  // too soon after the last redraw
  f.at(250ms, 1024, 4096);
  f.at(1000ms, 2048, 4096);
  f.display.end();
  // At 250 ms, 1024 bytes make 4.0 KiB/s, and the remaining 3072 need 0.75 s, shown as 0:01.
  EXPECT_EQ(f.console.statusLines(),
            (Lines{"Receiving 0 B of 4.0 KiB (0%) at 0 B/s",
                   "Receiving 1.0 KiB of 4.0 KiB (25%) at 4.0 KiB/s, 0:01 left",
                   "Receiving 2.0 KiB of 4.0 KiB (50%) at 2.0 KiB/s, 0:01 left", ""}));
  EXPECT_EQ(f.console.bothText(), "");
}

TEST(ProgressDisplayTest, AnAnswerShowsOnlyOnceItHasTakenASecond) {
  Fixture f(ProgressStart::afterASecond);
  f.display.begin();
  f.at(10ms, 0);
  f.at(999ms, 0);
  f.display.end();
  EXPECT_EQ(f.console.statusLines(), Lines{}) << "a quick answer draws and erases nothing";

  f.now = Clock::time_point{} + 5s;
  f.display.begin();  // each exchange (each redirect hop) counts from its own start
  f.at(5500ms, 100);
  f.at(6000ms, 300);
  f.display.end();
  // The rate counts from begin(): 300 bytes in one second, not 200 in the last half.
  EXPECT_EQ(f.console.statusLines(), (Lines{"Receiving 300 B at 300 B/s", ""}));
}

}  // namespace
}  // namespace norvane
