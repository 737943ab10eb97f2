// Drawing the progress line: when, how often, and where it goes.
#include "service/progress_display.h"

namespace norvane {

// Throttles the progress reports of a transfer into occasional redraws of one status line. begin()
// resets the clock, the redraw mark and the rate, with a zero-byte sample so that the first draw
// already has a rate, and end() wipes the line if one was drawn.
void ProgressDisplay::begin() {
  begun_ = now_();
  lastDraw_.reset();
  rate_ = RateMeter();
  rate_.add(begun_, 0);
}

void ProgressDisplay::progress(const http::TransferProgress& progress) {
  const Clock::time_point now = now_();
  if (start_ == ProgressStart::afterASecond && now - begun_ < kSlowAnswer)
    return;
  // Dropped reports add no rate sample either: after a draw, reports 100 and 200 ms later are
  // ignored and one at 250 ms draws.
  if (lastDraw_ && now - *lastDraw_ < kRedrawInterval)
    return;
  lastDraw_ = now;
  rate_.add(now, progress.received);
  console_.status(progressLine({progress.received, progress.total, rate_.bytesPerSecond()}));
  shown_ = true;
}

void ProgressDisplay::end() {
  if (shown_)
    console_.status({});
  shown_ = false;
}

std::shared_ptr<http::ProgressListener> progressDisplayFor(Runtime& runtime, ProgressStart start) {
  const auto term = runtime.environment.get("TERM");
  if (!runtime.console.errIsTerminal() || !term || term->empty() || *term == "dumb")
    return nullptr;
  return std::make_shared<ProgressDisplay>(runtime.console, start);
}

}  // namespace norvane
