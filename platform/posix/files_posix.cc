// platform/posix/files_posix.cc: POSIX implementation of platform/files.h.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/posix/posix_calls.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace platform {
namespace {

using fault::Kind;
using posix::faultable;
using posix::retry_eintr;

int stat_of(int fd, struct stat* st) {
  return retry_eintr(Kind::stat, [&] { return ::fstat(fd, st); });
}
int stat_of(const std::string& path, struct stat* st) {
  return retry_eintr(Kind::stat, [&] { return ::stat(path.c_str(), st); });
}
int link_stat_of(const std::string& path, struct stat* st) {
  return retry_eintr(Kind::stat, [&] { return ::lstat(path.c_str(), st); });
}

Result<int> open_following(const std::string& path, int flags, mode_t mode) {
  int fd = retry_eintr(Kind::open, [&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  if (fd < 0) return {-1, open_refused(path, errno)};
  return {fd, {}};
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The open of Links::own_only: without following a link at first; where
// the name is a link, only one of the running user's is followed, and it
// must still stand there once the file is open.
Result<int> open_own_links(const std::string& path, int flags, mode_t mode) {
  Result<int> r = open_following(path, flags | O_NOFOLLOW, mode);
  if (r.ok() || r.error.system_number != ELOOP) return r;
  struct stat link {};
  if (link_stat_of(path, &link) != 0) return {-1, open_refused(path, errno)};
  if (!S_ISLNK(link.st_mode)) return {-1, system_error(kForeignLink)};  // changed under our feet
  if (link.st_uid != ::geteuid()) return {-1, system_error(kForeignLink)};
  r = open_following(path, flags, mode);
  if (!r.ok()) return r;
  struct stat again {};
  if (link_stat_of(path, &again) != 0 || !S_ISLNK(again.st_mode) || !same_inode(again, link) ||
      again.st_uid != ::geteuid()) {
    ::close(r.value);
    return {-1, system_error(kForeignLink)};
  }
  return r;
}

Result<int> open_with(const std::string& path, int flags, mode_t mode = 0, Links links = Links::any) {
  return links == Links::own_only ? open_own_links(path, flags, mode) : open_following(path, flags, mode);
}

// Opens without waiting for a partner: a FIFO opened for reading without a
// writer would block the open until one comes, and one opened for writing
// without a reader as well, where no break can end the wait. Without the
// wait, reading finds the end of the data at once, and writing is refused
// (ENXIO). The descriptor is then blocking again, like any other file.
Result<int> open_without_waiting(const std::string& path, int flags, Links links) {
  Result<int> r = open_with(path, flags | O_NONBLOCK, 0, links);
  if (!r.ok()) return r;
  if (Error e = posix::make_blocking_or_close(r.value); e.failed()) return {-1, e};
  return r;
}

bool is_regular_file(int fd) {
  struct stat st {};
  return stat_of(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<int> open_read(const std::string& path, Links links) {
  Result<int> r = open_without_waiting(path, O_RDONLY, links);
  if (!r.ok()) return r;
  struct stat st {};
  if (stat_of(r.value, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(r.value);
    return {-1, system_error(EISDIR)};
  }
  return r;
}

Result<int> open_read(const std::string& path) { return open_read(path, Links::any); }

Result<int> open_write(const std::string& path, Links links) { return open_without_waiting(path, O_WRONLY, links); }

Result<int> open_write(const std::string& path) { return open_write(path, Links::any); }

Result<int> create_exclusive(const std::string& path) {
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

Result<std::size_t> read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = faultable(Kind::read, [&] { return ::read(fd, buffer, size); });
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    // A read of a FIFO or a terminal that was waiting when a break signal
    // came is given up: the data may never come.
    if (errno != EINTR || break_signal_arrived()) return {0, system_error(errno)};
  }
}

Result<std::uint64_t> position_of(int fd) {
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return {0, system_error(errno)};
  return {static_cast<std::uint64_t>(at), {}};
}

Error move_to(int fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? system_error(errno) : Error{};
}

Result<std::size_t> write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A write to a pipe or a device that a break signal cut short is not
    // taken up again: a pipe nobody reads would hold the run's end back for
    // ever. (A regular file's write is cut short only by a full medium,
    // which the next write reports.)
    if (done > 0 && break_signal_arrived() && !is_regular_file(fd)) return {done, system_error(EINTR)};
    ssize_t n = faultable(Kind::write, [&] { return ::write(fd, p + done, size - done); });
    if (n < 0) {
      if (errno == EINTR && break_signal_arrived()) return {done, system_error(EINTR)};
      if (errno == EINTR) continue;
      return {done, system_error(errno)};
    }
    if (n == 0) return {done, system_error(ENOSPC)};  // the medium took nothing more
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

Error truncate_empty(int fd) {
  int r = retry_eintr(Kind::truncate, [&] { return ::ftruncate(fd, 0); });
  return r == 0 ? Error{} : system_error(errno);
}

Error close_fd(int fd) {
  // POSIX leaves the descriptor state unspecified after EINTR; Linux has
  // closed it, with the bytes already handed to the system, so close is
  // never retried and an interrupted close counts as done.
  // A close that the test build fails has closed the descriptor too, as a
  // failed close does.
  int r = ::close(fd);
  if (int e = fault::injected(Kind::close)) {
    r = -1;
    errno = e;
  }
  if (r == 0 || errno == EINTR) return {};
  return system_error(errno);
}

Result<FileIdentity> identify(int fd) {
  struct stat st {};
  if (stat_of(fd, &st) != 0) return {{}, system_error(errno)};
  return {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, {}};
}

Result<FileIdentity> identify_path(const std::string& path) {
  struct stat st {};
  if (stat_of(path, &st) != 0) return {{}, system_error(errno)};
  return {{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, {}};
}

Result<FileLength> length_of(int fd) {
  struct stat st {};
  if (stat_of(fd, &st) != 0) return {{}, system_error(errno)};
  std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return {{static_cast<std::uint64_t>(st.st_size), S_ISREG(st.st_mode), modified}, {}};
}

std::uint64_t room_to_grow(int fd, std::uint64_t size) {
  struct statvfs fs {};
  if (::fstatvfs(fd, &fs) != 0) return 0;
  std::uint64_t room = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY) {
    std::uint64_t most = static_cast<std::uint64_t>(limit.rlim_cur);
    room = std::min(room, most > size ? most - size : 0);
  }
  return room;
}

LockOutcome hold_exclusive_lock(int fd) {
  // A descriptor of its own (above the standard three, close-on-exec, so no
  // child holds the lock), never closed: closing the file it came from does
  // not drop the lock.
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (own < 0) return LockOutcome::not_supported;
  int r = retry_eintr(Kind::lock, [&] { return ::flock(own, LOCK_EX | LOCK_NB); });
  if (r == 0) return LockOutcome::held;
  bool elsewhere = errno == EWOULDBLOCK;
  ::close(own);
  return elsewhere ? LockOutcome::held_elsewhere : LockOutcome::not_supported;
}

Result<std::string> current_directory() {
  std::string buffer(PATH_MAX, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return {buffer, {}};
    }
    if (errno != ERANGE) return {{}, system_error(errno)};
    buffer.resize(buffer.size() * 2);
  }
}

namespace {
DIR* opened_directory(const std::string& path) {
  for (;;) {
    DIR* dir = faultable(Kind::open, [&] { return ::opendir(path.c_str()); });
    if (dir != nullptr || errno != EINTR) return dir;
  }
}
}  // namespace

Result<std::vector<std::string>> list_directory(const std::string& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opened_directory(path), ::closedir);
  if (!dir) return {{}, system_error(errno)};
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  if (errno != 0) return {{}, system_error(errno)};
  return {std::move(names), {}};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  // A removed directory that is still some process's working directory
  // stats as a directory without links: it is no longer there.
  return stat_of(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

bool is_foreign_link(const std::string& path) {
  struct stat st {};
  return link_stat_of(path, &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid();
}

bool exists(const std::string& path) {
  struct stat st {};
  return retry_eintr(Kind::stat, [&] { return ::lstat(path.c_str(), &st); }) == 0;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return stat_of(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
