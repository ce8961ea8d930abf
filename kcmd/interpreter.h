// kcmd/interpreter.h: the bundled command interpreter.
//
// "kcmd /C line" (or "/c") runs one command line and ends; words of argv
// after the line are joined to it with blanks. Without arguments it reads
// command lines from standard input, one per line, until "exit" or the end
// of the input, showing the current directory and '>' as its prompt when
// standard input is a terminal.
//
// A command line is: optional redirections (kcmd/redirect.h), opened before
// anything else; then the built-in copy (kcmd/copy.h), the built-in exit
// (which does nothing in the /C form), or an external command found by
// kcmd/search.h and run with the words after it as its arguments,
// the interpreter waiting for it. A command that cannot be found or started
// gives "Befehl oder Dateiname nicht gefunden" on standard error.
//
// Exit code: the command's (128 plus the signal number when a signal ended
// it), 0 after copy and for an empty line, 1 when nothing could run (also
// after any failure of the interpreter's own, reported on standard error).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kcmd {

struct Environment {
  std::string own_directory;  // where the bundled programs lie
  std::string path_variable;  // PATH
};

// Runs one command line; returns its exit code.
int run_line(std::string_view line, const Environment& environment);

// The whole program, for argv[1..].
// No exception leaves it (ended_by_exception).
int run_interpreter(const std::vector<std::string>& arguments, const Environment& environment);

// For a catch of any exception: its report on standard error (no memory, or
// no thread or process to be had: code 7's text; anything else the
// internal failure's), and the exit code 1, nothing ran.
int ended_by_exception();

}  // namespace kcmd
