// tests/support/proc_probe.cc: the /proc reads of proc_probe.h.

#include "tests/support/proc_probe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

namespace test_support {

// Reads piece by piece until read returns 0. A read error discards what was already gathered, so a
// caller gets the whole text or an empty string.
std::string read_proc(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return n < 0 ? std::string() : out;
}

// With WNOHANG, waitid also returns 0 when the child is still running; si_pid then stays 0, so
// only the comparison with pid tells an ended child.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

std::vector<SessionProcess> session_processes(pid_t session) {
  std::vector<SessionProcess> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The command stands in parentheses and may hold blanks: the fields
    // after it are read from its closing parenthesis on.
    std::string stat = read_proc(e.path() / "stat");
    // The last parenthesis, since the command may itself hold one: "12 (a) b) S 1 12 7" gives
    // state S, parent 1, group 12, session 7.
    std::size_t close = stat.rfind(')');
    // A process gone since the directory was listed reads as empty and is skipped here.
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    long ppid = 0, group = 0, sid = 0;
    fields >> state >> ppid >> group >> sid;
    if (sid != session) continue;
    found.push_back({static_cast<pid_t>(std::stol(name)), state, stat.substr(0, close + 1), e.path()});
  }
  return found;
}

}  // namespace test_support
