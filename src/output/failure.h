// The three ways a run fails, as values, and the one place that turns them into output and an
// exit status of 1.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "output/console.h"

namespace norvane {

enum class FailureForm {
  plainError,  // "ERROR: ..." without a date: rejected options, before any operation starts
  fatal,       // the local date and time, then the message: every failure inside an operation
  status,      // "Error <status>: <raw body>": an answer whose status the operation refuses
};

enum class UsageListing { omitted, follows };

struct Failure {
  FailureForm form;
  std::string message;  // plainError and fatal: the message; status: the raw answer body
  int httpStatus = 0;   // status only
  UsageListing usage = UsageListing::omitted;  // plainError only

  static Failure plainError(std::string message, UsageListing usage = UsageListing::omitted) {
    return {FailureForm::plainError, std::move(message), 0, usage};
  }
  static Failure fatal(std::string message) { return {FailureForm::fatal, std::move(message)}; }
  static Failure status(int httpStatus, std::string body) {
    return {FailureForm::status, std::move(body), httpStatus};
  }
};

// The fatal failures of a run whose memory ran out: while it received or read an answer (on
// either thread), and while it wrote one out.
Failure readOutOfMemory();   // "ERROR: read response: out of memory"
Failure writeOutOfMemory();  // "ERROR: marshal response: out of memory"

// "ERROR: ...\n": the message and a line feed.
std::string plainErrorLine(std::string_view message);

// "YYYY/MM/DD hh:mm:ss message\n"; the line feed is added only when the message lacks one.
std::string fatalLine(std::string_view message, const std::tm& localTime);

// "Error %d: ", the start of the status failure line, which goes on with the body exactly as
// received and a line feed. The body is written as it stands, never copied into the line: it
// may be as large as an answer.
std::string statusFailureHead(int httpStatus);

enum class StandardStream { output, error };

// "ERROR: write standard output: <cause>" (or "standard error") for a write that failed with
// `errorNumber`.
std::string writeFailureMessage(StandardStream stream, int errorNumber);

// The local date and time now, for the fatal line.
std::tm localTimeNow();

// Ends the process at once with status 1, without clean-up, after writing the failure's line
// (the fatal form dated now). The plain form writes `usageListing` after its line when the
// failure asks for it.
[[noreturn]] void exitWithFailure(Console& console, const Failure& failure,
                                  std::string_view usageListing);

// Ends the process after a failed write to a standard stream. A closed pipe ends it quietly,
// as SIGPIPE does to a filter whose reader has gone; any other failure writes the fatal line
// of writeFailureMessage to standard error, as far as that still takes it, and exits with 1.
[[noreturn]] void exitOnWriteFailure(Console& console, StandardStream stream, int errorNumber);

// Ends the process at once with `status`, without clean-up: nothing is buffered, so nothing is
// lost.
[[noreturn]] void exitProcess(int status);

}  // namespace norvane
