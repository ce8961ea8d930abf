// platform/posix/spawn_posix.cc: POSIX implementation of platform/spawn.h, on
// posix_spawn, which reports a failed exec as its result.

#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_injection.h"

extern char** environ;

namespace platform {
namespace {

// What the wait changes in this process, kept to put back afterwards.
struct SavedSignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
  sigset_t mask{};
};

SavedSignals enter_wait() {
  SavedSignals saved;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &saved.interrupt);
  ::sigaction(SIGQUIT, &ignore, &saved.quit);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, &saved.mask);
  return saved;
}

void leave_wait(const SavedSignals& saved) {
  ::sigaction(SIGINT, &saved.interrupt, nullptr);
  ::sigaction(SIGQUIT, &saved.quit, nullptr);
  ::sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
}

// Signals that the child gets with their default disposition.
sigset_t child_defaults(const SavedSignals& saved) {
  sigset_t set;
  sigemptyset(&set);
  if (saved.interrupt.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
  if (saved.quit.sa_handler != SIG_IGN) sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  return set;
}

// posix_spawn with the child's signal state and standard streams; returns
// its error number.
int start_child(const std::string& path, const std::vector<std::string>& argv, ChildStreams streams,
                const SavedSignals& saved, pid_t* pid) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawnattr_init(&attr)) return e;
  if (int e = posix_spawn_file_actions_init(&actions)) {
    posix_spawnattr_destroy(&attr);
    return e;
  }
  sigset_t defaults = child_defaults(saved);
  int error = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&attr, &saved.mask);
  if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // Always duplicated, also onto itself: a stream opened onto descriptor 0
  // or 1 (because the process had it closed) is close-on-exec like every
  // descriptor of ours, and a dup2 onto itself clears that in the child.
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, streams.input, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
  if (error == 0) error = fault::injected(fault::Kind::spawn);
  if (error == 0) error = posix_spawn(pid, path.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return error;
}

// A wait that the test build fails is interrupted before it waits (EINTR),
// or has waited all the same and lost the child's status, as a wait does
// while SIGCHLD is ignored (any other errno).
int wait_for(pid_t pid, int* status) {
  for (;;) {
    Errno injected = fault::injected(fault::Kind::wait);
    if (injected == EINTR) continue;
    if (::waitpid(pid, status, 0) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    return injected;
  }
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& argv, ChildStreams streams) {
  SavedSignals saved = enter_wait();
  pid_t pid = -1;
  int status = 0;
  int error = start_child(path, argv, streams, saved, &pid);
  if (error == 0) error = wait_for(pid, &status);
  leave_wait(saved);
  if (error != 0) return {0, error};
  return {exit_code_of(status), 0};
}

bool is_interrupt_status(int exit_code) { return exit_code == 128 + SIGINT; }

bool lacks_resources(Errno start_error) { return start_error == ENOMEM || start_error == EAGAIN; }

}  // namespace platform
