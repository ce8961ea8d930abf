// platform/posix/printer_posix.cc: POSIX implementation of platform/printer.h.

#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace platform {
namespace {

// File actions and attributes of the spooler's start: the pipe as standard
// input, /dev/null for output, its own process group, default signals.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  explicit SpawnSetup(int read_end) {
    posix_spawn_file_actions_init(&actions);
    // The pipe's ends are close-on-exec, but the copy made on descriptor 0 is not, so the spooler
    // keeps just its input. If it also held the write end, it would never see end of file.
    posix_spawn_file_actions_adddup2(&actions, read_end, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so each of these is set back to its default
    // action for the spooler.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGALRM, SIGXFSZ}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 means a new group with the child's own id, which keeps the terminal's interrupt key
    // from reaching the spooler.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string search_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "/usr/bin:/bin";
}

// Returns the first executable lpr in the colon-separated list, or an empty string, which
// start_print_spooler turns into ENOENT. Empty entries are skipped, not read as the current
// directory: "/a::/b" tries /a/lpr, then /b/lpr.
std::string find_print_spooler(const std::string& path_list) {
  std::size_t start = 0;
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    std::string dir = path_list.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/lpr";
      if (is_executable_file(candidate)) return candidate;
    }
    // After the last entry end is the list's size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  return {};
}

Result<PrinterPipe> start_print_spooler(const std::string& spooler_path) {
  if (spooler_path.empty()) return {{}, system_error(ENOENT)};
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {{}, system_error(errno)};
  SpawnSetup setup(fds[0]);
  char* argv[] = {const_cast<char*>(spooler_path.c_str()), nullptr};
  pid_t pid = -1;
  // An injected error skips the spawn and takes the same cleanup path as a real one.
  int e = fault::injected(fault::Kind::spawn);
  if (e == 0)
    e = ::posix_spawn(&pid, spooler_path.c_str(), &setup.actions, &setup.attributes, argv, environment_block());
  ::close(fds[0]);
  if (e != 0) {
    ::close(fds[1]);
    return {{}, system_error(e)};
  }
  // The caller now owns the write end and the child's id; close_printer gives up both.
  return {{fds[1], pid}, {}};
}

Error write_to_printer(const PrinterPipe& printer, const char* data, std::size_t size) {
  if (printer.fd < 0) return system_error(EBADF);
  Result<std::size_t> r = write_all(printer.fd, data, size);
  if (!r.ok()) return r.error;
  // A short write without an error of its own is still reported as a failure.
  return r.value == size ? Error{} : system_error(EIO);
}

// Closing the write end comes first, as it is what tells the spooler that its input is complete.
// WNOHANG keeps the caller from waiting for a spooler still at work, and the -1 values make a
// second call do nothing.
void close_printer(PrinterPipe& printer) {
  if (printer.fd >= 0) ::close(printer.fd);
  printer.fd = -1;
  if (printer.pid > 0) (void)::waitpid(printer.pid, nullptr, WNOHANG);
  printer.pid = -1;
}

}  // namespace platform
