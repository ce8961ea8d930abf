// platform/posix/spawn_posix.cc: POSIX implementation of platform/spawn.h, on
// posix_spawn, which reports a failed exec as its result.

#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/fault_injection.h"

#include "platform/process.h"
#include "platform/self_pipe.h"
#include "platform/system_error.h"
#include "platform/terminal.h"

extern char** environ;

namespace platform {
namespace {

// After a SIGTERM or SIGHUP was passed on, the command has this long to end
// before its process group is killed.
constexpr int kGraceMs = 3000;
constexpr int kPollMs = 10;
constexpr int kStopCheckMs = 100;

constexpr int kPassedOn[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr int kPassedOnCount = 4;

// Shared with pass_on, which runs as a signal handler.
// Whom the signals go to: the command's process group (its negated id), or
// the command alone when it shares ours; 0 before it runs.
std::atomic<pid_t> command_target{0};
std::atomic<int> termination_signal{0};   // the SIGTERM or SIGHUP that came during the wait
struct sigaction found_actions[kPassedOnCount];
SelfPipe* termination_pipe = nullptr;     // tells the wait that a termination came

int index_of(int signal_number) {
  for (int i = 0; i < kPassedOnCount; ++i)
    if (kPassedOn[i] == signal_number) return i;
  return -1;
}

bool is_termination(int signal_number) { return signal_number == SIGTERM || signal_number == SIGHUP; }

bool has_handler(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler != SIG_IGN && a.sa_handler != SIG_DFL;
}

// Every signal of the four goes on to the command's process group. The
// interrupt and quit keys are the command's alone; a SIGTERM or SIGHUP is
// also this process's own request, so the handler found is run too (the
// termination is noted first, and the group read after, so that a signal
// that comes while the command starts is passed on by one side or the
// other).
void pass_on(int signal_number) {
  int saved = errno;
  if (is_termination(signal_number)) termination_signal.store(signal_number);
  pid_t target = command_target.load();
  if (target != 0) ::kill(target, signal_number);
  // A command that is stopped takes the termination once it goes on.
  if (target != 0 && is_termination(signal_number)) ::kill(target, SIGCONT);
  if (is_termination(signal_number)) {
    const struct sigaction& found = found_actions[index_of(signal_number)];
    if (has_handler(found)) found.sa_handler(signal_number);
    if (termination_pipe != nullptr) termination_pipe->notify();
  }
  errno = saved;
}

// What the wait changes in this process, kept to put back afterwards.
struct SavedSignals {
  bool ignored[kPassedOnCount] = {};
  sigset_t mask{};
};

SavedSignals enter_wait() {
  SavedSignals saved;
  if (termination_pipe == nullptr) {
    termination_pipe = new SelfPipe;  // kept for the process: a late signal may still notify it
    (void)termination_pipe->open();
  }
  termination_pipe->drain();
  termination_signal.store(0);
  command_target.store(0);
  struct sigaction forward {};
  forward.sa_handler = pass_on;
  sigfillset(&forward.sa_mask);
  forward.sa_flags = 0;
  for (int i = 0; i < kPassedOnCount; ++i) {
    ::sigaction(kPassedOn[i], nullptr, &found_actions[i]);
    saved.ignored[i] = (found_actions[i].sa_flags & SA_SIGINFO) == 0 && found_actions[i].sa_handler == SIG_IGN;
    // A signal the process was told to ignore stays ignored, for the
    // command too.
    if (!saved.ignored[i]) ::sigaction(kPassedOn[i], &forward, nullptr);
  }
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, &saved.mask);
  return saved;
}

// The dispositions put back. A termination that came while a program
// without a handler of its own (the interpreter) waited takes its default
// action now that the command has ended.
void leave_wait(const SavedSignals& saved) {
  command_target.store(0);
  for (int i = 0; i < kPassedOnCount; ++i)
    if (!saved.ignored[i]) ::sigaction(kPassedOn[i], &found_actions[i], nullptr);
  ::sigprocmask(SIG_SETMASK, &saved.mask, nullptr);
  int termination = termination_signal.load();
  if (termination != 0) {
    const struct sigaction& found = found_actions[index_of(termination)];
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL) ::raise(termination);
  }
}

// Whether this process is in the foreground of its controlling terminal,
// which it can then lend to a command of a group of its own.
bool in_terminal_foreground() {
  Result<int> tty = open_controlling_terminal();
  if (!tty.ok()) return false;
  bool foreground = is_foreground(tty.value);
  ::close(tty.value);
  return foreground;
}

// Signals that the child gets with their default disposition. A command in
// a group of its own, of a process in the terminal's foreground, gets the
// terminal's stop signals by default, so that it is stopped, and given the
// terminal, when it needs it (TerminalLoan), instead of failing to read.
sigset_t child_defaults(const SavedSignals& saved, bool terminal_stops) {
  sigset_t set;
  sigemptyset(&set);
  if (terminal_stops) {
    sigaddset(&set, SIGTTIN);
    sigaddset(&set, SIGTTOU);
  }
  if (!saved.ignored[index_of(SIGINT)]) sigaddset(&set, SIGINT);
  if (!saved.ignored[index_of(SIGQUIT)]) sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGPIPE);
  sigaddset(&set, SIGXFSZ);
  return set;
}

// posix_spawn with the child's signal state, its own process group and its
// standard streams; returns its error number.
int start_child(const std::string& path, const std::vector<std::string>& argv, ChildStreams streams,
                ChildGroup group, const SavedSignals& saved, pid_t* pid) {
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
  sigset_t defaults = child_defaults(saved, group == ChildGroup::own && in_terminal_foreground());
  int error = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (error == 0) error = posix_spawnattr_setsigmask(&attr, &saved.mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (group == ChildGroup::own) flags |= POSIX_SPAWN_SETPGROUP;
  if (error == 0) error = posix_spawnattr_setpgroup(&attr, 0);
  if (error == 0) error = posix_spawnattr_setflags(&attr, flags);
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

// A command in a group of its own that reads from the terminal, or changes
// its modes, is stopped by the terminal (SIGTTIN, SIGTTOU) as long as it is
// not in the terminal's foreground. Such a command is given the foreground
// (when this process has it), and continued; the foreground comes back when
// the command has ended, or when the suspend key stopped it, and then this
// process stops as well, as it would in the command's group, and gives the
// foreground on again once it is continued.
class TerminalLoan {
 public:
  ~TerminalLoan() {
    take_back();
    if (fd_ >= 0) ::close(fd_);
  }
  // After a stop of the command (the group `group`) by signal_number.
  void command_stopped(pid_t group, int signal_number) {
    if (signal_number == SIGTTIN || signal_number == SIGTTOU) {
      if (lend(group)) ::kill(-group, SIGCONT);
      return;
    }
    if (!lent_) return;  // stopped by someone else: left to them
    take_back();
    ::raise(SIGTSTP);
    if (lend(group)) ::kill(-group, SIGCONT);
  }
  void take_back() {
    if (lent_) set_foreground(::getpgrp());
    lent_ = false;
  }

 private:
  bool lend(pid_t group) {
    if (fd_ < 0) {
      Result<int> tty = open_controlling_terminal();
      if (!tty.ok()) return false;
      fd_ = tty.value;
    }
    if (!lent_ && !is_foreground(fd_)) return false;
    lent_ = set_foreground(group) || lent_;
    return lent_;
  }
  // tcsetpgrp from a background group, with SIGTTOU held back, which would
  // stop this process.
  bool set_foreground(pid_t group) {
    sigset_t hold, saved;
    sigemptyset(&hold);
    sigaddset(&hold, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &hold, &saved);
    bool done = ::tcsetpgrp(fd_, group) == 0;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return done;
  }

  int fd_ = -1;
  bool lent_ = false;
};

// The signal that stopped the child, once per stop; 0 when it is not
// stopped.
int stop_signal(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOHANG) != 0 || info.si_pid != pid) return 0;
  return info.si_code == CLD_STOPPED ? info.si_status : 0;
}

// A descriptor that becomes readable when the child ends (Linux 5.3 on),
// or -1.
int open_child_end(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Whether the child has ended; it is left to be reaped.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits until the child has ended, without reaping it: on its descriptor
// and the termination pipe, or, where there is no such descriptor, by
// looking every few milliseconds; a command of a group of its own is looked
// at for a stop every kStopCheckMs as well (TerminalLoan). Once a
// termination has been passed on, the command's group is killed when it
// has not ended within the grace.
void wait_for_end(pid_t pid, pid_t target) {
  int child_end = open_child_end(pid);
  std::uint64_t kill_at = 0;
  TerminalLoan loan;
  for (;;) {
    if (has_ended(pid)) break;
    if (target < 0) {
      if (int stopped = stop_signal(pid)) loan.command_stopped(pid, stopped);
    }
    if (kill_at == 0 && termination_signal.load() != 0) kill_at = monotonic_milliseconds() + kGraceMs;
    if (kill_at != 0 && monotonic_milliseconds() >= kill_at) {
      ::kill(target, SIGKILL);
      kill_at = static_cast<std::uint64_t>(-1);
    }
    int timeout = kill_at != 0 ? kPollMs : target < 0 ? kStopCheckMs : -1;
    if (child_end < 0 || termination_pipe->read_fd() < 0) {
      timeout = kPollMs;
      sleep_milliseconds(timeout);
      continue;
    }
    Result<Readiness> r = wait_readable_either(termination_pipe->read_fd(), child_end, timeout);
    if (r.ok() && r.value.first) termination_pipe->drain();
  }
  if (child_end >= 0) ::close(child_end);
}

// A wait that the test build fails is interrupted before it waits (EINTR),
// or has waited all the same and lost the child's status, as a wait does
// while SIGCHLD is ignored (any other errno).
int reap(pid_t pid, int* status) {
  for (;;) {
    int injected = fault::injected(fault::Kind::wait);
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

Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& argv, ChildStreams streams,
                         ChildGroup group) {
  SavedSignals saved = enter_wait();
  pid_t pid = -1;
  int status = 0;
  int error = start_child(path, argv, streams, group, saved, &pid);
  if (error == 0) {
    const pid_t target = group == ChildGroup::own ? -pid : pid;
    command_target.store(target);
    // A termination that came while the command started has reached it
    // neither through the handler nor before it had its group.
    if (int termination = termination_signal.load()) ::kill(target, termination);
    wait_for_end(pid, target);
    // What the command left of its group after a termination goes with it.
    if (termination_signal.load() != 0) ::kill(target, SIGKILL);
    error = reap(pid, &status);
  }
  leave_wait(saved);
  if (error != 0) return {0, system_error(error)};
  return {exit_code_of(status), {}};
}

bool termination_came_during_command() { return termination_signal.load() != 0; }

bool is_interrupt_status(int exit_code) { return exit_code == 128 + SIGINT; }

bool is_termination_status(int exit_code) { return exit_code == 128 + SIGTERM || exit_code == 128 + SIGHUP; }

bool lacks_resources(const Error& start_error) {
  return start_error.system_number == ENOMEM || start_error.system_number == EAGAIN;
}

}  // namespace platform
