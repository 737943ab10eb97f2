// The norvane command: hands its arguments to the command-line front end.
#include "cli/run.h"

int main(int argc, char** argv) {
  return norvane::cli::run(argc, argv);
}
