// platform/spawn.h: starting a program and waiting for it.
//
// The child runs in a process group of its own (unless asked to stay in
// ours: see ChildGroup). While it runs, SIGINT, SIGQUIT, SIGTERM and SIGHUP
// that reach this process are passed on to that group (a signal the process found ignored stays ignored, for the child
// too): the interrupt and quit keys of the terminal, which reach this
// process's group, end the command and not us, as they would if it were in
// our group, and so does such a signal sent to this process alone; a
// SIGTERM or SIGHUP reaches every process of the command however it was
// sent, and the handler this process had for it runs as well (the tool's
// break request). A command that has not ended 3 s after a SIGTERM or
// SIGHUP was passed on is killed with its group (SIGKILL), and whatever is
// left of its group once it has ended after one is killed too, so the wait
// always ends and leaves no process behind. A process without a handler of
// its own for the termination (the interpreter) then takes its default
// action once the command has ended. The child starts with the default
// dispositions of SIGINT and SIGQUIT (unless they were ignored), of SIGPIPE
// and SIGXFSZ (which the tool ignores for its own writes) and with the
// signal mask found at the call. Afterwards every disposition and the mask
// are as they were. A command of a group of its own that needs the terminal
// (the terminal stops it for reading from it or changing its modes) is
// given the terminal's foreground while it runs, when this process has it.
// A SIGKILL of this process's group alone no longer reaches the command.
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
// the signal that ended it. error is the failure of a start, at
// the fork as at the exec (a file that is missing, not executable or of an
// unknown format), so a program that could not start is told apart from one
// that ran and failed.
// Whether the child gets a process group of its own (the signals then go to
// that group), or stays in ours (they go to the child alone): the
// interpreter keeps its command in the group the tool gave it, so that
// the tool's signals, its kill included, reach the whole command.
enum class ChildGroup { own, ours };

Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& argv,
                         ChildStreams streams = {}, ChildGroup group = ChildGroup::own);

// Whether a SIGTERM or SIGHUP came during the last run_and_wait (and was
// passed on to the command): the run is to end as a break, however the
// command ended.
bool termination_came_during_command();

// Whether an exit code of run_and_wait tells of the interrupt key: the
// child ended by SIGINT, or an interpreter that passes that on as its own
// exit code (128 plus the signal number, as shells and kcmd do).
bool is_interrupt_status(int exit_code);

// Whether an exit code of run_and_wait tells of SIGTERM or SIGHUP: the child
// ended by one, or an interpreter that passes that on as its own exit code.
bool is_termination_status(int exit_code);

// Whether a start failed for want of memory or processes (ENOMEM, EAGAIN)
// rather than for anything about the program's file.
bool lacks_resources(const Error& start_error);

}  // namespace platform
