// The two output streams of a run. Every write goes out at once, so text reaches standard output
// and standard error in program order and nothing is pending when the process exits.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

class Console {
 public:
  virtual ~Console() = default;
  // Standard output: answer documents only. Large texts arrive in large pieces.
  virtual void out(std::string_view text) = 0;
  // Standard error: request lines, summaries, the usage listing and failure lines.
  virtual void err(std::string_view text) = 0;
};

// Writes straight to file descriptors 1 and 2 with write(2), finishing short writes. A stream
// that cannot be written (closed, full disk) is given up silently, as a broken pipe ends a
// filter; a closed pipe on standard output still raises SIGPIPE.
class FdConsole final : public Console {
 public:
  void out(std::string_view text) override;
  void err(std::string_view text) override;
};

// Keeps what is written, for tests: each stream alone and both interleaved.
class RecordingConsole final : public Console {
 public:
  void out(std::string_view text) override {
    out_.append(text);
    both_.append(text);
  }
  void err(std::string_view text) override {
    err_.append(text);
    both_.append(text);
  }
  const std::string& outText() const { return out_; }
  const std::string& errText() const { return err_; }
  const std::string& bothText() const { return both_; }

 private:
  std::string out_, err_, both_;
};

}  // namespace norvane
