// tests/support/exit_seam.h: runs a piece of the tool in the test process
// and tells how the run would have ended.
//
// The piece runs in the ending's protected call, as the program's main runs
// the whole run: a fatal_error comes back to the test as the code it
// reported, after the ending has run (the files closed, the console handed
// back), instead of ending the process. The report itself goes to standard
// output; while the piece runs, standard output is sent to /dev/null so
// that the test's own output stays readable.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "services/ending.h"

namespace test_support {

// The exit status when piece ended the run, nullopt when it returned.
inline std::optional<int> exit_status_of(const std::function<void()>& piece) {
  services::RunOutcome outcome = services::run_protected(piece);
  if (!outcome.ended) return std::nullopt;
  return outcome.exit_status;
}

// The code the run ended with when piece ended it, 0 when it returned.
inline services::Code code_of(const std::function<void()>& piece) {
  services::RunOutcome outcome = services::run_protected(piece);
  return outcome.ended ? outcome.code : 0;
}

// Standard output to /dev/null for the lifetime of the object.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, 1);
      ::close(null_fd);
    }
  }
  ~QuietStdout() {
    if (saved_ < 0) return;
    ::dup2(saved_, 1);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

// The code the run ended with while piece ran (fatal_error's code; 0 for
// end_program), or nullopt when piece returned normally.
inline std::optional<services::Code> ending_code_of(const std::function<void()>& piece) {
  QuietStdout quiet;
  services::RunOutcome outcome = services::run_protected(piece);
  if (!outcome.ended) return std::nullopt;
  return outcome.code;
}

}  // namespace test_support
