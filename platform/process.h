// platform/process.h: the running process: its executable, its environment,
// signals, sleeping and exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace platform {

// Absolute path of the running executable (from /proc/self/exe), or empty.
std::string executable_path();
// Directory part of executable_path(), without a trailing slash.
std::string executable_directory();

// The environment block, NULL-terminated, in its own order.
char** environment_block();

// Installs handler for SIGINT, SIGTERM and SIGHUP for the rest of the
// process; a signal that is ignored when the handlers are first installed
// stays ignored. The handler must
// only set flags. Interrupted system calls are not restarted, so that a wait
// that might never end (a pipe nobody reads, a FIFO or a terminal that
// sends nothing) comes back to the program: the waits of this layer that can
// last for ever give up once a break signal has arrived, the others go on.
void install_break_handlers(void (*handler)(int));
// Whether one of those signals has arrived since the handlers were
// installed, asked on any thread. The run is then ending: a wait that might
// last for ever is given up instead (see install_break_handlers).
bool break_signal_arrived();
// SIGPIPE and SIGXFSZ ignored: a closed pipe and a file-size limit then show
// as failed writes, which the callers report or ignore by their own rules.
void ignore_write_signals();

// Standard input, output and error that the process was started without
// (closed descriptors 0, 1 or 2) are opened on the null device, so that no
// file the program opens later becomes one of them: console text must never
// go into a file of the program's, and a redirection meant for standard
// input must never be taken for one already in place.
void open_missing_standard_descriptors();

void sleep_milliseconds(int ms);
// Milliseconds of a clock that only goes forward (CLOCK_MONOTONIC).
std::uint64_t monotonic_milliseconds();

[[noreturn]] void exit_process(int status);

}  // namespace platform
