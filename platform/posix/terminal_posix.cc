// platform/posix/terminal_posix.cc: POSIX implementation of platform/terminal.h.

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/posix/posix_calls.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace platform {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

Result<int> open_controlling_terminal() {
  int fd = posix::retry_eintr(fault::Kind::open, [] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return {-1, system_error(errno)};
  return {fd, {}};
}

Result<int> open_terminal_of(int fd) {
  char name[PATH_MAX];
  if (int e = ::ttyname_r(fd, name, sizeof name); e != 0) return {-1, system_error(e)};
  int t = posix::retry_eintr(fault::Kind::open, [&] { return ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (t < 0) return {-1, system_error(errno)};
  return {t, {}};
}

bool is_foreground(int fd) {
  pid_t group = ::tcgetpgrp(fd);
  return group >= 0 && group == ::getpgrp();
}

bool is_interrupt_signal(int signal_number) noexcept { return signal_number == SIGINT; }

Result<TerminalSize> terminal_size(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {{}, system_error(errno)};
  return {{ws.ws_col, ws.ws_row}, {}};
}

namespace {

// After a break signal the run is ending, and what it still shows must not
// wait for a pipe nobody reads or a stopped terminal: it is written in
// pieces small enough to go without waiting, each only once the descriptor
// takes bytes within a short time, else given up.
constexpr std::size_t kPieceAfterBreak = 512;
constexpr int kWaitAfterBreakMs = 200;

bool takes_bytes_soon(int fd) {
  pollfd w{fd, POLLOUT, 0};
  for (;;) {
    int r = ::poll(&w, 1, kWaitAfterBreakMs);
    if (r >= 0) return r > 0 && (w.revents & POLLOUT) != 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

Error write_fully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    bool ending = break_signal_arrived();
    if (ending && !takes_bytes_soon(fd)) return system_error(EAGAIN);
    ssize_t n = posix::faultable(fault::Kind::write, [&] { return ::write(fd, p, ending ? std::min(size, kPieceAfterBreak) : size); });
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (break_signal_arrived()) continue;  // waited for above, briefly
        pollfd w{fd, POLLOUT, 0};
        if (::poll(&w, 1, -1) < 0 && errno != EINTR) return system_error(errno);
        continue;
      }
      return system_error(errno);
    }
    if (n == 0) return system_error(EIO);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::size_t> write_some(int fd, const void* data, std::size_t size) {
  for (;;) {
    ssize_t n = posix::faultable(fault::Kind::write, [&] { return ::write(fd, data, size); });
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, system_error(errno == EWOULDBLOCK ? EAGAIN : errno)};
  }
}

Error set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return system_error(errno);
  if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return system_error(errno);
  return {};
}

struct TerminalModes::Impl {
  termios t{};
};

TerminalModes::TerminalModes() : impl_(std::make_unique<Impl>()) {}
TerminalModes::~TerminalModes() = default;
TerminalModes::TerminalModes(const TerminalModes& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
TerminalModes& TerminalModes::operator=(const TerminalModes& o) {
  *impl_ = *o.impl_;
  return *this;
}

Result<TerminalModes> TerminalModes::read(int fd) {
  TerminalModes m;
  if (::tcgetattr(fd, &m.impl_->t) != 0) return {{}, system_error(errno)};
  return {m, {}};
}

Error TerminalModes::apply(int fd) const {
  // The modes change once the output already written has gone out; after a
  // break signal, when the terminal may be stopped for good, at once.
  int when = break_signal_arrived() ? TCSANOW : TCSADRAIN;
  for (;;) {
    if (::tcsetattr(fd, when, &impl_->t) == 0) return {};
    if (errno != EINTR) return system_error(errno);
    if (break_signal_arrived()) when = TCSANOW;
  }
}

TerminalModes TerminalModes::for_single_keys(bool keep_signals) const {
  TerminalModes m(*this);
  termios& t = m.impl_->t;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
  if (!keep_signals) t.c_lflag &= static_cast<tcflag_t>(~ISIG);
  t.c_lflag |= NOFLSH;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return m;
}

TerminalModes TerminalModes::for_key_watch() const {
  TerminalModes m = for_single_keys(true);
  termios& t = m.impl_->t;
  t.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
  // Neither a stop (Ctrl+Z) nor a quit with a core file (Ctrl+Backslash) may leave
  // the screen half drawn and the terminal in these modes.
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  return m;
}

TerminalModes TerminalModes::for_terminal_reply() const {
  TerminalModes m = for_single_keys(false);
  m.impl_->t.c_cc[VMIN] = 0;
  return m;
}

Error discard_pending_input(int fd) { return ::tcflush(fd, TCIFLUSH) == 0 ? Error{} : system_error(errno); }

// An interrupted wait is made again (with its whole timeout: the waits
// that have one are short); a break that is to end a wait notifies a
// descriptor it waits for.
Result<bool> wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int r = posix::retry_eintr([&] { return ::poll(&p, 1, timeout_ms); });
  if (r < 0) return {false, system_error(errno)};
  return {r > 0, {}};
}

Result<bool> wait_writable(int fd, int timeout_ms) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    int r = ::poll(&p, 1, timeout_ms);
    if (r >= 0) return {r > 0, {}};
    if (errno != EINTR) return {false, system_error(errno)};
  }
}

Result<Readiness> wait_readable_either(int first, int second, int timeout_ms) {
  pollfd p[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  int r = posix::retry_eintr([&] { return ::poll(p, 2, timeout_ms); });
  if (r < 0) return {{}, system_error(errno)};
  constexpr short kInput = POLLIN | POLLHUP | POLLERR;
  return {{(p[0].revents & kInput) != 0, (p[1].revents & kInput) != 0}, {}};
}

}  // namespace platform
