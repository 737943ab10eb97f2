// The two output streams of a run. Every write goes out at once, so text reaches standard output
// and standard error in program order and nothing is pending when the process exits.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // Whether standard error is a terminal, the only place a status line shows.
  virtual bool errIsTerminal() const { return false; }
  // A passing status line on standard error: drawn over the one before, and erased before
  // anything else is written to either stream. The empty text erases it.
  virtual void status(std::string_view line) { static_cast<void>(line); }
};

// Writes straight to file descriptors 1 and 2 with write(2), finishing short writes. A write
// that fails ends the run (exitOnWriteFailure). On a stream that is a terminal, control
// characters in standard error and in standard output's text are shown escaped, so that a
// server's text cannot steer the terminal; pipes and files get the bytes unchanged. Every write,
// the status line's included (drawn from libcurl's progress callback), comes from the thread
// that runs the operation: the console takes no lock.
class FdConsole final : public Console {
 public:
  FdConsole();
  FdConsole(const FdConsole&) = delete;
  FdConsole& operator=(const FdConsole&) = delete;
  ~FdConsole() override { status({}); }

  void out(std::string_view text) override;
  void outPlain(std::string_view text) override;
  void err(std::string_view text) override;
  bool errIsTerminal() const override;
  void status(std::string_view line) override;

 private:
  void write(int fd, std::string_view text, bool escaped);
  void eraseStatus();

  bool outIsTerminal_;
  bool errIsTerminal_;
  bool failing_ = false;
  bool statusShown_ = false;
};

// What redraws a status line in place: a carriage return, the line cut to `columns` - 1
// characters when the width is known (non-zero) so that it never wraps, and clearing what a
// longer line before it left. The line is ASCII.
std::string statusRedraw(std::string_view line, unsigned columns);

// What erases a status line: a carriage return and clearing to the end of the line.
inline constexpr std::string_view kStatusErase = "\r\x1b[K";

// Keeps what is written, for tests: each stream alone and both interleaved, and every status
// line drawn (the empty text for each erasing). `terminal` says what errIsTerminal answers.
class RecordingConsole final : public Console {
 public:
  bool terminal = false;
  bool errIsTerminal() const override { return terminal; }
  void status(std::string_view line) override { statusLines_.emplace_back(line); }
  const std::vector<std::string>& statusLines() const { return statusLines_; }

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
  std::vector<std::string> statusLines_;
};

}  // namespace norvane
