// tests/support/pty_runner.h: a program run with some of its standard
// descriptors on a real pseudo-terminal, the bytes it wrote there read back
// exactly (the terminal in raw mode, so no line end is changed on the way),
// and a generated ISO 8859-15 locale for runs in a non-UTF-8 character set.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct PtyRun {
  std::vector<std::string> args;
  std::vector<std::string> env;  // the whole environment
  std::string cwd;
  bool stdout_on_terminal = true;   // else standard output goes to stdout_file
  bool stderr_on_terminal = true;   // else standard error goes to stderr_file
  std::string stdout_file;          // used when not on the terminal
  std::string stderr_file;
  int timeout_seconds = 30;
};

struct PtyResult {
  int exit_status = -1;  // -1 when killed by a signal or timed out
  std::string terminal;  // every byte the program wrote to the terminal
};

PtyResult run_on_pty(const std::string& executable, const PtyRun& run);

// A directory holding the locale de_DE.ISO-8859-15 made by localedef, for
// LOCPATH; made once per test program. Nothing when localedef is missing
// or fails.
std::optional<std::string> latin9_locale_path();
inline constexpr const char* kLatin9Locale = "de_DE.ISO-8859-15";

}  // namespace test_support
