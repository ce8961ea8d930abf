// platform/wakeup.cc: POSIX implementation of platform/wakeup.h.

#include "platform/wakeup.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int pipe_fds[2] = {-1, -1};

void drain() {
  char buffer[64];
  while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

Errno wakeup_open() {
  if (pipe_fds[0] >= 0) return 0;
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  return 0;
}

void wakeup_notify() noexcept {
  if (pipe_fds[1] < 0) return;
  int saved = errno;
  char byte = 1;
  (void)!::write(pipe_fds[1], &byte, 1);
  errno = saved;
}

bool wakeup_wait(int extra_fd) {
  pollfd p[2] = {{pipe_fds[0], POLLIN, 0}, {extra_fd, POLLIN, 0}};
  nfds_t n = extra_fd >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(p, n, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (p[0].revents) drain();
    return n == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
}

}  // namespace platform
