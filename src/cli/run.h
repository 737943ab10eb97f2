// The command-line front end: parses the arguments, makes the checks that hold for every run,
// picks the one operation and runs it.
#pragma once

namespace norvane::cli {

// Runs the command with the process's arguments and returns its exit status; failures exit
// the process directly.
int run(int argc, char** argv);

}  // namespace norvane::cli
