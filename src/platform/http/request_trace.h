// Request tracing for troubleshooting: one "* " line per event of an HTTP exchange, written as
// it happens, with credentials shortened and never a body.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

class HttpTrace {
 public:
  // Receives each finished line, line feed included.
  using Sink = std::function<void(std::string_view line)>;

  // `secrets` (the bearer token, say) are shown as "***" wherever a line holds them, as are
  // the passwords of URLs.
  explicit HttpTrace(Sink sink, std::vector<std::string> secrets = {})
      : sink_(std::move(sink)), secrets_(std::move(secrets)) {}

  // Writes one event line.
  void event(std::string_view text) const;

  // Writes one line per header line of `block` (a request head, or one or more received header
  // lines), each after "> " for `Direction::sent` or "< " for `Direction::received`.
  enum class Direction { sent, received };
  void headers(Direction direction, std::string_view block) const;

 private:
  void write(std::string_view text) const;

  Sink sink_;
  std::vector<std::string> secrets_;
};

// "* ", the text with control characters shown as \xHH (tab kept), and a line feed.
std::string traceLine(std::string_view text);

// A header line as it may be shown: Authorization and Proxy-Authorization keep their scheme, a
// bearer token only its first four characters (none when it is no longer than that), each
// followed by "..."; Cookie and Set-Cookie keep the cookies' names and attributes, their
// values shown as "***"; every other line is returned unchanged.
std::string shortenCredentials(std::string_view headerLine);

// The lines of a header block, without line ends and empty lines, each made safe to show by
// shortenCredentials.
std::vector<std::string> headerLines(std::string_view block);

// A duration in microseconds as "0.8 ms", "12.3 ms" or "1520.0 ms".
std::string millisecondsText(std::int64_t microseconds);

}  // namespace platform::http
