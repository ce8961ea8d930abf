// tests/support/process_runner.h: runs a built program as a real process.
//
// The child gets its own session (no controlling terminal, so nothing is
// drawn on the developer's terminal), a chosen working directory and
// environment, standard input from a file, and standard output and error
// captured to files, byte for byte.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct RunOptions {
  std::vector<std::string> args;  // argv[1..]
  std::string cwd;                // empty: the test's own
  // The child's whole environment. Unset: PATH=/usr/bin:/bin only.
  std::optional<std::vector<std::string>> env;
  std::string stdin_path = "/dev/null";
  // setrlimit(RLIMIT_FSIZE) in the child, for a real full-medium condition.
  std::optional<unsigned long> file_size_limit;
  // Standard output a pipe read by the runner instead of a file, so that a
  // file-size limit does not cut the captured output as well.
  bool stdout_through_pipe = false;
  // Standard output a pipe that nobody reads: once its buffer is full, the
  // program's writes wait. The captured output is then empty.
  bool stdout_never_read = false;
  // Standard descriptors (0, 1, 2) the program is started without, closed
  // right before the exec (a closed standard output captures nothing).
  std::vector<int> closed_descriptors;
  // Run as this user (only possible as root), so permission checks apply.
  std::optional<uid_t> as_user;
  // Called with the child's pid while it runs (to send signals); the runner
  // waits for the child afterwards.
  std::function<void(pid_t)> while_running;
  int timeout_seconds = 60;
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

RunResult run_program(const std::string& executable, const RunOptions& options);

// Paths of the built programs.
std::string krenvato_exe();
// The tool with the log shrink's memory budget taken from KRENVATO_BUDGET.
std::string krenvato_budget_exe();
std::string msort_exe();
std::string kcmd_exe();

// The uid of "nobody" for tests that need permission checks while running
// as root; nullopt when not root.
std::optional<uid_t> unprivileged_user_if_root();

}  // namespace test_support
