// tests/support/proc_probe.h: what /proc and the kernel tell a test about
// the processes a run started: whether the tool has ended, and which
// processes are left in the session it ran in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// A file of /proc, empty when it cannot be read (the process has gone).
std::string read_proc(const std::string& path);

// Whether the child pid has ended; it is left to be reaped.
bool has_ended(pid_t pid);

// A process of a session, as its /proc/PID/stat tells it.
struct SessionProcess {
  pid_t pid = 0;
  std::string state;  // "R", "S", "Z", ...
  std::string head;   // the stat line's "PID (COMMAND)"
  std::filesystem::path dir;  // /proc/PID
};

// Every process whose session is `session`, its leader included.
std::vector<SessionProcess> session_processes(pid_t session);

}  // namespace test_support
