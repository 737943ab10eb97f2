// The progress line on a terminal: how an answer or a download comes along, redrawn a few
// times a second on standard error and gone before anything else is written.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "norvane.h"
#include "platform/http/transport.h"
#include "service/progress_line.h"
#include "service/runtime.h"

namespace norvane {

// When a transfer's line first shows: at once (the bundle download), or once the transfer has
// taken a second (an answer from the service, which is usually there before that).
enum class ProgressStart { atOnce, afterASecond };

inline constexpr std::chrono::seconds kSlowAnswer{1};
inline constexpr std::chrono::milliseconds kRedrawInterval{250};

class ProgressDisplay final : public http::ProgressListener {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  ProgressDisplay(Console& console, ProgressStart start, Now now = Clock::now)
      : console_(console), start_(start), now_(std::move(now)) {}

  void begin() override;
  void progress(const http::TransferProgress& progress) override;
  void end() override;

 private:
  Console& console_;
  ProgressStart start_;
  Now now_;
  Clock::time_point begun_{};
  std::optional<Clock::time_point> lastDraw_;
  RateMeter rate_;
  bool shown_ = false;
};

// A display for the run's transfers when standard error is a terminal that can redraw a line
// (TERM set, and not "dumb"); nullptr otherwise, so that pipes and files see nothing new.
std::shared_ptr<http::ProgressListener> progressDisplayFor(Runtime& runtime, ProgressStart start);

}  // namespace norvane
