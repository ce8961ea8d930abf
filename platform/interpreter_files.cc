// platform/interpreter_files.cc: POSIX implementation of
// platform/interpreter_files.h.

#include "platform/interpreter_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Result<int> open_output_target(const std::string& path, bool append) {
  // O_NONBLOCK: a FIFO without a reader is refused (ENXIO) instead of
  // waited for; the descriptor handed to the command is blocking again.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  int fd = -1;
  for (;;) {
    fd = ::open(path.c_str(), flags, 0666);
    if (fd >= 0) break;
    if (errno != EINTR) return {-1, errno};
  }
  int status = ::fcntl(fd, F_GETFL);
  if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    int e = errno;
    ::close(fd);
    return {-1, e};
  }
  return {fd, 0};
}

}  // namespace platform
