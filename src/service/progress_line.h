// The text of a transfer's progress line and the rate it shows: pure, so that the terminal
// layer (progress_display.h) only decides when to draw it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace norvane {

struct ProgressFigures {
  std::int64_t received = 0;
  std::optional<std::int64_t> total;  // known from Content-Length
  double bytesPerSecond = 0;
};

// A byte count as "512 B", "1.5 KiB", "12.0 MiB" or "3.2 GiB": one decimal from KiB on, in the
// unit that keeps the number below 1024 (GiB at most).
std::string byteSizeText(std::int64_t bytes);

// Seconds as "m:ss" below an hour, "h:mm:ss" from an hour on.
std::string durationText(std::int64_t seconds);

// "Receiving 1.5 MiB of 12.0 MiB (12%) at 640.0 KiB/s, 0:17 left". Without a total the "of"
// part and the time left go; without a rate, or once the total is reached, the time left goes,
// and so does a time left of 100 hours or more, which tells nothing.
std::string progressLine(const ProgressFigures& figures);

// The recent rate of a transfer: bytes between the oldest and the newest sample of the last
// few seconds, so that a stall shows as a falling rate rather than an average that hides it.
class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{3};

  // Samples are added in time order; `received` never falls.
  void add(Clock::time_point when, std::int64_t received);
  // Zero until two samples lie apart in time.
  double bytesPerSecond() const;

 private:
  struct Sample {
    Clock::time_point when;
    std::int64_t received;
  };
  std::deque<Sample> samples_;
};

}  // namespace norvane
