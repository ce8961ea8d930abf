// platform/interpreter_files.cc: POSIX implementation of
// platform/interpreter_files.h.

#include "platform/interpreter_files.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {

Result<int> open_output_target(const std::string& path, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  for (;;) {
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd >= 0) return {fd, 0};
    if (errno != EINTR) return {-1, errno};
  }
}

}  // namespace platform
