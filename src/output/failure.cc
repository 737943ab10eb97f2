// Failure lines and the exits that follow them.
#include "output/failure.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvane {

Failure readOutOfMemory() {
  return Failure::fatal("ERROR: read response: out of memory");
}

Failure writeOutOfMemory() {
  return Failure::fatal("ERROR: marshal response: out of memory");
}

std::string plainErrorLine(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  return line;
}

std::string fatalLine(std::string_view message, const std::tm& localTime) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", localTime.tm_year + 1900,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                localTime.tm_sec);
  std::string line(stamp);
  line.append(message);
  if (line.back() != '\n')
    line.push_back('\n');
  return line;
}

std::string statusFailureHead(int httpStatus) {
  return "Error " + std::to_string(httpStatus) + ": ";
}

std::string writeFailureMessage(StandardStream stream, int errorNumber) {
  const char* name = stream == StandardStream::output ? "standard output" : "standard error";
  return std::string("ERROR: write ") + name + ": " + std::strerror(errorNumber);
}

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

namespace {

[[noreturn]] void exitPlainError(Console& console, std::string_view message,
                                 std::string_view usageListing) {
  console.err(plainErrorLine(message));
  console.err(usageListing);
  exitProcess(1);
}

[[noreturn]] void exitFatal(Console& console, std::string_view message) {
  console.err(fatalLine(message, localTimeNow()));
  exitProcess(1);
}

[[noreturn]] void exitStatusFailure(Console& console, int httpStatus, std::string_view body) {
  console.err(statusFailureHead(httpStatus));
  console.err(body);
  console.err("\n");
  exitProcess(1);
}

}  // namespace

void exitWithFailure(Console& console, const Failure& failure, std::string_view usageListing) {
  switch (failure.form) {
    case FailureForm::plainError:
      exitPlainError(console, failure.message,
                     failure.usage == UsageListing::follows ? usageListing : std::string_view{});
    case FailureForm::fatal:
      exitFatal(console, failure.message);
    case FailureForm::status:
      exitStatusFailure(console, failure.httpStatus, failure.message);
  }
  exitProcess(1);
}

void exitOnWriteFailure(Console& console, StandardStream stream, int errorNumber) {
  if (errorNumber == EPIPE) {
    // SIGPIPE was ignored or blocked, or the write would not have returned: end as it would.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    ::raise(SIGPIPE);
    exitProcess(1);
  }
  exitWithFailure(console, Failure::fatal(writeFailureMessage(stream, errorNumber)), {});
}

void exitProcess(int status) {
  std::_Exit(status);
}

}  // namespace norvane
