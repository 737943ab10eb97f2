// Progress line text and the rate it shows.
#include "service/progress_line.h"

#include <cmath>
#include <cstdio>

namespace norvane {
namespace {

// Beyond this a time left is no help to anyone.
constexpr double kLongestTimeLeftSeconds = 100.0 * 3600;

}  // namespace

std::string byteSizeText(std::int64_t bytes) {
  if (bytes < 1024)
    return std::to_string(std::max<std::int64_t>(bytes, 0)) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // 1023.95 would be shown rounded as 1024.0: the next unit reads better.
  while (unit + 1 < std::size(kUnits) && value >= 1023.95) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string durationText(std::int64_t seconds) {
  const long long hours = seconds / 3600;
  const int minutes = static_cast<int>(seconds / 60 % 60);
  const int rest = static_cast<int>(seconds % 60);
  char text[40];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, rest);
  else
    std::snprintf(text, sizeof text, "%d:%02d", minutes, rest);
  return text;
}

std::string progressLine(const ProgressFigures& figures) {
  std::string line = "Receiving " + byteSizeText(figures.received);
  std::optional<double> secondsLeft;
  if (figures.total) {
    const std::int64_t total = *figures.total;
    const double fraction =
        total > 0
            ? std::min(1.0, static_cast<double>(figures.received) / static_cast<double>(total))
            : 1.0;
    line += " of " + byteSizeText(total) + " (" +
            std::to_string(static_cast<int>(std::floor(fraction * 100))) + "%)";
    if (figures.bytesPerSecond > 0 && figures.received < total)
      secondsLeft =
          std::ceil(static_cast<double>(total - figures.received) / figures.bytesPerSecond);
  }
  line += " at " + byteSizeText(std::llround(figures.bytesPerSecond)) + "/s";
  if (secondsLeft && *secondsLeft < kLongestTimeLeftSeconds)
    line += ", " + durationText(static_cast<std::int64_t>(*secondsLeft)) + " left";
  return line;
}

void RateMeter::add(Clock::time_point when, std::int64_t received) {
  samples_.push_back({when, received});
  // The oldest sample stays while the next one is still inside the window, so that the window
  // is always covered.
  while (samples_.size() > 2 && when - samples_[1].when >= kWindow)
    samples_.pop_front();
}

double RateMeter::bytesPerSecond() const {
  if (samples_.size() < 2)
    return 0;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const double seconds = std::chrono::duration<double>(last.when - first.when).count();
  if (seconds <= 0)
    return 0;
  return static_cast<double>(last.received - first.received) / seconds;
}

}  // namespace norvane
