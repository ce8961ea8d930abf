// platform/spawn.h: starting a program and waiting for it, the way system()
// does it.
//
// While the child runs, this process ignores SIGINT and SIGQUIT and blocks
// SIGCHLD, so the interrupt key of the terminal ends the child and not us;
// the child starts with the default dispositions of those signals (unless
// they were ignored before the call), with the default dispositions of
// SIGPIPE and SIGXFSZ (which the tool ignores for its own writes) and with
// the signal mask found at the call. Afterwards every disposition and the
// mask are as they were. Handlers installed for other signals (SIGTERM,
// SIGHUP) stay in place during the wait.
//
// The child inherits the process's environment and descriptors 0, 1 and 2
// only; every other descriptor of ours is close-on-exec.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// Descriptors that become the child's standard input and output.
struct ChildStreams {
  int input = 0;
  int output = 1;
};

// Starts path (used as given, not searched) with argv and waits until it
// ends. On success value is the child's exit code, or 128 plus the number of
// the signal that ended it. error is the errno of a start that failed, at
// the fork as at the exec (a file that is missing, not executable or of an
// unknown format), so a program that could not start is told apart from one
// that ran and failed.
Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& argv,
                         ChildStreams streams = {});

// Whether an exit code of run_and_wait tells of the interrupt key: the
// child ended by SIGINT, or an interpreter that passes that on as its own
// exit code (128 plus the signal number, as shells and kcmd do).
bool is_interrupt_status(int exit_code);

// Whether a start failed for want of memory or processes (ENOMEM, EAGAIN)
// rather than for anything about the program's file.
bool lacks_resources(Errno start_error);

}  // namespace platform
