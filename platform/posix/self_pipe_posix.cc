// platform/posix/self_pipe_posix.cc: POSIX implementation of platform/self_pipe.h.

#include "platform/self_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.h"

namespace platform {

// Wakes a waiter on the read end: notify writes a byte, drain empties the pipe. Both ends are
// non-blocking, so notify cannot stall on a full pipe and drain returns at an empty one.
SelfPipe::~SelfPipe() {
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

Error SelfPipe::open() {
  if (fds_[0] >= 0) return {};
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return system_error(errno);
  }
  return {};
}

void SelfPipe::notify() noexcept {
  if (fds_[1] < 0) return;
  // A signal handler may call this between a failed call and its errno check.
  int saved = errno;
  char byte = 1;
  (void)!::write(fds_[1], &byte, 1);  // a full pipe already wakes the waiter
  errno = saved;
}

void SelfPipe::drain() {
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
    if (n <= 0 && !(n < 0 && errno == EINTR)) return;
  }
}

}  // namespace platform
