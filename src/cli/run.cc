// Placeholder until the option table lands.
#include "cli/run.h"

namespace norvane::cli {

int run(int, char**) {
  return 1;
}

}  // namespace norvane::cli
