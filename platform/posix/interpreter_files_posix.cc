// platform/posix/interpreter_files_posix.cc: POSIX implementation of
// platform/interpreter_files.h.

#include "platform/interpreter_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_calls.h"

namespace platform {

Result<int> open_output_target(const std::string& path, bool append) {
  // O_NONBLOCK: a FIFO without a reader is refused (ENXIO) instead of
  // waited for; the descriptor handed to the command is blocking again.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  int fd = posix::retry_eintr(fault::Kind::open, [&] { return ::open(path.c_str(), flags, 0666); });
  if (fd < 0) return {-1, errno};
  if (Errno e = posix::make_blocking_or_close(fd)) return {-1, e};
  return {fd, 0};
}

}  // namespace platform
