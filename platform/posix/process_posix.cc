// platform/posix/process_posix.cc: POSIX implementation of platform/process.h.

#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/posix/posix_calls.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool break_handlers_installed = false;
// A break signal that the process found ignored (nohup, a background job of
// a shell without job control) stays ignored: whoever started the run asked
// for it not to be ended by that signal.
bool left_ignored[3];

// Set by the handler on whichever thread takes the signal, read by any
// thread that writes (write_fully gives up on a pipe or a terminal after a
// break): a lock-free atomic, which a handler may store to.
std::atomic<int> break_signal_seen{0};
static_assert(std::atomic<int>::is_always_lock_free);
void (*break_handler)(int) = nullptr;

void on_break_signal(int signal_number) {
  break_signal_seen.store(1);
  break_handler(signal_number);
}

bool is_ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

std::string executable_path() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string executable_directory() {
  std::string path = executable_path();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

char** environment_block() { return environ; }

void install_break_handlers(void (*handler)(int)) {
  break_handler = handler;
  struct sigaction sa {};
  sa.sa_handler = on_break_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: see process.h
  for (int i = 0; i < 3; ++i) {
    if (!break_handlers_installed) {
      struct sigaction found {};
      ::sigaction(kBreakSignals[i], nullptr, &found);
      left_ignored[i] = is_ignored(found);
    }
    if (!left_ignored[i]) ::sigaction(kBreakSignals[i], &sa, nullptr);
  }
  break_handlers_installed = true;
}

bool break_signal_arrived() { return break_signal_seen.load() != 0; }

void ignore_write_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void open_missing_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open returns the lowest free descriptor: this one.
    int opened = posix::retry_eintr([&] { return ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); });
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void sleep_milliseconds(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

std::uint64_t monotonic_milliseconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

void exit_process(int status) { std::exit(status); }

}  // namespace platform
