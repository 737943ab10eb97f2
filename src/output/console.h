// The two output streams of a run. Every write goes out at once, so text reaches standard output
// and standard error in program order and nothing is pending when the process exits.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace norvane {

class Console {
 public:
  virtual ~Console() = default;
  // Standard output: answer documents only. Large texts arrive in large pieces.
  virtual void out(std::string_view text) = 0;
  // Standard output, for text that is no JSON document (the health check's lines), which a
  // terminal must be kept from taking for commands.
  virtual void outPlain(std::string_view text) { out(text); }
  // Standard error: request lines, summaries, the usage listing and failure lines.
  virtual void err(std::string_view text) = 0;
};

// Writes straight to file descriptors 1 and 2 with write(2), finishing short writes. A write
// that fails ends the run (exitOnWriteFailure). On a stream that is a terminal, control
// characters in standard error and in standard output's text are shown escaped, so that a
// server's text cannot steer the terminal; pipes and files get the bytes unchanged.
class FdConsole final : public Console {
 public:
  FdConsole();
  void out(std::string_view text) override;
  void outPlain(std::string_view text) override;
  void err(std::string_view text) override;

 private:
  void write(int fd, std::string_view text, bool escaped);

  bool outIsTerminal_;
  bool errIsTerminal_;
  std::atomic<bool> failing_{false};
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
