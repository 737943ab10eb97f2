// Loading a benchmark's input file into the buffer an answer arrives in.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "norvane.h"
#include "platform/memory/byte_buffer.h"

namespace norvane::bench {

// The whole file; ends the process with a message when it cannot be read.
inline memory::ByteBuffer loadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  memory::ByteBuffer buffer;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    if (got == 0)
      break;
    buffer.append(std::string_view(chunk, static_cast<std::size_t>(got)));
  }
  close(fd);
  return buffer;
}

}  // namespace norvane::bench
