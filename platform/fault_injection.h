// platform/fault_injection.h: the one place where a test build can make a
// system call of platform/ fail.
//
// Every call of a kind below asks injected() first; in the programs nobody
// sets the hook, and the question is one load of a null pointer. A test
// build links in a library that sets the hook before main
// (tests/support/fault_seam.cc): it then fails the N-th call of a chosen
// kind with a chosen errno (on Windows a GetLastError() value), as if the
// system had refused it, so that every
// way the system can refuse a call is taken in a whole run. Allocation is
// the one kind that does not pass here: the test library replaces the
// global operator new for it, and map_block asks here as well.
//
// Only platform/ and the test library include this header.
#pragma once

namespace platform::fault {

enum class Kind {
  open,          // open of a file, a scratch file, the terminal
  read,          // read, pread
  write,         // write, pwrite
  close,         // close of a descriptor
  stat,          // fstat, stat, lstat
  truncate,      // ftruncate
  lock,          // flock of the log
  spawn,         // the start of a program
  wait,          // waitpid for it
  thread_start,  // a helper thread
  allocation,    // memory: operator new (the test library's own) and map_block
};
inline constexpr int kKinds = 11;

// The system's number the call is to fail with (made into its Error as
// the system's own would be), or 0 to make it.
using Hook = int (*)(Kind kind);
inline Hook hook = nullptr;

inline int injected(Kind kind) { return hook == nullptr ? 0 : hook(kind); }

}  // namespace platform::fault
