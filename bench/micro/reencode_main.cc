// Re-encodes an answer file on standard output as a run does (its size as the hint a
// Content-Length gives, read in 64 KiB pieces on a second thread into the compact text, written
// indented or compact, a line feed), so that the reader's time, instructions and peak memory
// can be measured without the transfer:
//   /usr/bin/time -v norvane_reencode logs.json [--compact] > /dev/null
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>

#include "norvane.h"
#include "output/console.h"
#include "output/pretty_print.h"
#include "platform/json/background_reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--compact]\n", argv[0]);
    return 2;
  }
  const bool pretty = !(argc > 2 && std::string_view(argv[2]) == "--compact");
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct stat file {};
  if (fstat(fd, &file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  norvane::json::BackgroundReader reader(static_cast<std::size_t>(file.st_size));
  const auto piece = std::make_unique<char[]>(std::size_t{64} << 10);
  for (;;) {
    const ssize_t got = read(fd, piece.get(), std::size_t{64} << 10);
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (got == 0)
      break;
    reader.feed(std::string_view(piece.get(), static_cast<std::size_t>(got)));
  }
  close(fd);
  auto object = reader.finish();
  if (!object) {
    std::fprintf(stderr, "ERROR: %s\n",
                 object.error().kind == norvane::json::ReadFailure::Kind::outOfMemory
                     ? "out of memory"
                     : object.error().description.c_str());
    return 1;
  }
  norvane::FdConsole console;
  if (auto printed = norvane::prettyPrint(console, *object, pretty); !printed) {
    std::fprintf(stderr, "%s\n", printed.error().message.c_str());
    return 1;
  }
  return 0;
}
