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

// Builds failure lines as strings and ends the process after writing them to the console's error
// stream. Each exit helper pairs one line builder with exitProcess(1), and exitWithFailure picks
// the helper by the failure's form. exitOnWriteFailure goes through the same path with a fatal
// failure, except for a closed pipe, where it raises SIGPIPE instead. Control does not come back
// to the caller on either route.
std::string plainErrorLine(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  return line;
}

std::string fatalLine(std::string_view message, const std::tm& localTime) {
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01.
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", localTime.tm_year + 1900,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min,
                localTime.tm_sec);
  std::string line(stamp);
  line.append(message);
  // The stamp ends in a blank, so back() is valid even for an empty message.
  if (line.back() != '\n')
    line.push_back('\n');
  return line;
}

Failure Failure::status(int httpStatus, std::string_view body) {
  memory::ByteBuffer copy;
  copy.append(body);
  return status(httpStatus, std::move(copy));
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

void writeFailure(Console& console, const Failure& failure, std::string_view usageListing,
                  const std::tm& localTime) {
  switch (failure.form) {
    case FailureForm::plainError:
      console.err(plainErrorLine(failure.message));
      if (failure.usage == UsageListing::follows)
        console.err(usageListing);
      return;
    case FailureForm::fatal:
      console.err(fatalLine(failure.message, localTime));
      return;
    case FailureForm::status:
      // In three writes, so that the body is never copied into a line.
      console.err(statusFailureHead(failure.httpStatus));
      console.err(failure.body.view());
      console.err("\n");
      return;
  }
}

void exitWithFailure(Console& console, const Failure& failure, std::string_view usageListing) {
  writeFailure(console, failure, usageListing, localTimeNow());
  exitProcess(1);
}

void exitOnWriteFailure(Console& console, StandardStream stream, int errorNumber) {
  if (errorNumber == EPIPE) {
    // SIGPIPE was ignored or blocked, or the write would not have returned: end as it would.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // While blocked, a raised signal would only stay pending and the process would run on to the
    // exit below with status 1.
    pthread_sigmask(SIG_UNBLOCK, &pipeOnly, nullptr);
    ::raise(SIGPIPE);
    exitProcess(1);
  }
  exitWithFailure(console, Failure::fatal(writeFailureMessage(stream, errorNumber)), {});
}

void exitProcess(int status) {
  // Skips atexit handlers and static destructors, and need not flush stdio buffers.
  std::_Exit(status);
}

}  // namespace norvane
