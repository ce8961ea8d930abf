// services/command.h: running one command line through the command
// interpreter, and waiting for it.
//
// The interpreter is the program named by the first environment entry that
// begins with "COMSPEC=" exactly (upper case), its value used unchanged;
// without one, the bundled interpreter kcmd beside the running executable.
// It gets argv [path, "/C", line], or [path] alone for an empty line, and the
// tool waits until it ends. Around the command the console is given to it
// and taken back, as the caller hands down (services::console::for_command
// in services/console/console.h): the interrupt key then reaches the
// command, not the tool, and no break request is pending afterwards. A
// SIGTERM or SIGHUP that reaches the tool meanwhile is passed on to the
// command's processes (platform/spawn.h), which are killed if they do not
// end within a few seconds; the command then counts as interrupted and the
// break stays pending.
//
// A line longer than 124 bytes ends the run with code 5 before anything is
// started; a start refused for lack of memory or processes ends it with
// code 7, any other refusal (a missing file, one that is not executable)
// with code 5, both after the console is taken back. How the interpreter
// ended is returned for the caller to judge, with what the command left on
// disk. Files open in the tool are not flushed first.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "services/call_site.h"
#include "services/text.h"

namespace services {

// How the interpreter ended: with exit status 0, with another status or a
// signal, or by the interrupt key (which reaches the command, not the tool,
// while it runs) or after a SIGTERM or SIGHUP that reached the tool.
enum class CommandEnd { succeeded, failed, interrupted };

// What the console does around the command.
struct CommandConsole {
  void (*give)();                     // the terminal and the keyboard's signals to the command
  void (*take_back)(CallSite site);   // the terminal back; a SIGTERM or SIGHUP meanwhile stays pending
  bool (*break_requested)() noexcept;  // a break request posted and not taken yet
};

CommandEnd run_command(const Text& line, const CommandConsole& console, CallSite site = CallSite::current());

namespace command {

inline constexpr std::size_t kMaxLineLength = 124;

// The interpreter's path: the value of the first entry of the
// NULL-terminated environment that begins with "COMSPEC=", else
// own_directory + "/kcmd" (empty when own_directory is empty, which no
// start can use).
std::string interpreter_path(char** environment, const std::string& own_directory);

// The interpreter's argv for line.
std::vector<std::string> interpreter_arguments(const std::string& path, const Text& line);

}  // namespace command
}  // namespace services
