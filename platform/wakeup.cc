// platform/wakeup.cc: POSIX implementation of platform/wakeup.h, on the
// one self-pipe of platform/self_pipe.h.

#include "platform/wakeup.h"

#include <poll.h>

#include <cerrno>

#include "platform/self_pipe.h"

namespace platform {
namespace {

// Never destroyed: a signal handler may still notify while the process
// exits.
SelfPipe& wake_pipe() {
  static SelfPipe* pipe = new SelfPipe;
  return *pipe;
}

}  // namespace

Errno wakeup_open() { return wake_pipe().open(); }

void wakeup_notify() noexcept { wake_pipe().notify(); }

bool wakeup_wait(int extra_fd) {
  SelfPipe& wake = wake_pipe();
  pollfd p[2] = {{wake.read_fd(), POLLIN, 0}, {extra_fd, POLLIN, 0}};
  nfds_t n = extra_fd >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(p, n, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (p[0].revents) wake.drain();
    return n == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  }
}

}  // namespace platform
