// The reader's own rate on the core it runs on: an answer file, held in memory, read in 64 KiB
// pieces into its compact text (members in key order) as the reading thread of a run reads it,
// timed by the thread's processor clock, so that neither the file nor the output counts:
//   taskset -c 1 norvane_reader_rate logs.json [ROUNDS]
// prints the median of ROUNDS (default 5) rounds in MB/s (10^6 bytes) on standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/compact_encoder.h"
#include "platform/json/reader.h"

namespace {

constexpr std::size_t kPiece = std::size_t{64} << 10;

bool readFile(const char* path, std::string& text) {
  const int fd = open(path, O_RDONLY);
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0)
    return false;
  text.resize(static_cast<std::size_t>(file.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = read(fd, text.data() + done, text.size() - done);
    if (got <= 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return done == text.size();
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One reading of the whole text; the seconds it took, or a negative number when it failed.
double readOnce(std::string_view text) {
  const double started = threadSeconds();
  platform::json::CompactEncoder encoder;
  encoder.reserve(text.size());
  platform::json::Reader<platform::json::CompactEncoder> reader(encoder);
  for (std::size_t at = 0; at < text.size(); at += kPiece)
    reader.feed(text.substr(at, kPiece));
  if (!reader.finish() || !encoder.takeObject())
    return -1;
  return threadSeconds() - started;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string text;
  if (!readFile(argv[1], text)) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    const double took = readOnce(text);
    if (took < 0) {
      std::fprintf(stderr, "%s: not a JSON object\n", argv[1]);
      return 1;
    }
    seconds.push_back(took);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.1f\n", static_cast<double>(text.size()) / seconds[seconds.size() / 2] / 1e6);
  return 0;
}
