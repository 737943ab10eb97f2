// Linked into every executable of a sanitizer build: a report ends the process with status 86,
// which no test expects, also where a test runs the program with a cleared environment.
// ASAN_OPTIONS and TSAN_OPTIONS (read after these defaults) can still add to them, e.g. a
// log_path.
extern "C" const char* __asan_default_options() {
  return "exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
         "check_initialization_order=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options() {
  return "exitcode=86:halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __tsan_default_options() {
  return "exitcode=86:halt_on_error=1:second_deadlock_stack=1";
}
