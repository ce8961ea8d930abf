// platform/posix/interpreter_files_posix.cc: POSIX implementation of
// platform/interpreter_files.h.

#include "platform/interpreter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_calls.h"
#include "platform/system_error.h"

namespace platform {

namespace {

Result<int> open_blocking(const std::string& path, int flags) {
  int fd = posix::retry_eintr(fault::Kind::open, [&] { return ::open(path.c_str(), flags, 0666); });
  if (fd < 0) return {-1, open_refused(path, errno)};
  if (Error e = posix::make_blocking_or_close(fd); e.failed()) return {-1, e};
  return {fd, {}};
}

bool is_own_link(const struct stat& st) { return S_ISLNK(st.st_mode) && st.st_uid == ::geteuid(); }

// Links::own_only as platform/posix/files_posix.cc has it: O_NOFOLLOW first, so that
// no foreign link is followed even to be cut; a link of the user's own is
// followed, and must still stand in the name once the file is open.
Result<int> open_own_links(const std::string& path, int flags) {
  Result<int> r = open_blocking(path, flags | O_NOFOLLOW);
  if (r.ok() || r.error.system_number != ELOOP) return r;
  struct stat link {};
  if (posix::retry_eintr(fault::Kind::stat, [&] { return ::lstat(path.c_str(), &link); }) != 0)
    return {-1, open_refused(path, errno)};
  if (!is_own_link(link)) return {-1, system_error(kForeignLink)};
  r = open_blocking(path, flags);
  if (!r.ok()) return r;
  struct stat again {};
  if (posix::retry_eintr(fault::Kind::stat, [&] { return ::lstat(path.c_str(), &again); }) != 0 || !is_own_link(again) || again.st_dev != link.st_dev ||
      again.st_ino != link.st_ino) {
    ::close(r.value);
    return {-1, system_error(kForeignLink)};
  }
  return r;
}

}  // namespace

Result<int> open_output_target(const std::string& path, bool append, Links links) {
  // O_NONBLOCK: a FIFO without a reader is refused (ENXIO) instead of
  // waited for; the descriptor handed to the command is blocking again.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  return links == Links::own_only ? open_own_links(path, flags) : open_blocking(path, flags);
}

}  // namespace platform
