// platform/posix/temp_files_posix.cc: POSIX implementation of platform/temp_files.h.

#include "platform/temp_files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/posix_calls.h"
#include "platform/system_error.h"

namespace platform {
namespace {

using fault::Kind;
using posix::retry_eintr;

// O_TMPFILE: a file that never has a name. Fails with EOPNOTSUPP or EISDIR
// on file systems that cannot do it (and EINVAL on old kernels).
Result<int> open_unnamed(const std::string& dir) {
  int fd = retry_eintr(Kind::open, [&] { return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600); });
  if (fd < 0) return {-1, system_error(errno)};
  return {fd, {}};
}

bool unnamed_files_unsupported(const Error& error) {
  int e = error.system_number;
  return e == EOPNOTSUPP || e == EISDIR || e == EINVAL;
}

// Blocks the signals that end a process by default and that a user sends,
// for the short time a scratch file has a name.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

Result<int> create_and_unlink(const std::string& dir) {
  std::string name = dir + "/msort-XXXXXX";
  SignalsHeld held;
  // Each try takes a new name: the template is made again.
  const std::string pattern = name;
  int fd = retry_eintr(Kind::open, [&] {
    name = pattern;
    return ::mkostemp(name.data(), O_CLOEXEC);
  });
  if (fd < 0) return {-1, system_error(errno)};
  if (::unlink(name.c_str()) != 0) {
    int e = errno;
    ::close(fd);
    return {-1, system_error(e)};
  }
  return {fd, {}};
}

}  // namespace

std::string temp_directory() {
  const char* dir = ::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

Result<int> create_scratch_file(const std::string& dir) {
  Result<int> r = open_unnamed(dir);
  if (r.ok() || !unnamed_files_unsupported(r.error)) return r;
  return create_and_unlink(dir);
}

Result<std::size_t> read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  ssize_t n = retry_eintr(Kind::read, [&] { return ::pread(fd, buffer, size, static_cast<off_t>(offset)); });
  if (n < 0) return {0, system_error(errno)};
  return {static_cast<std::size_t>(n), {}};
}

Result<std::size_t> write_all_at(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = posix::faultable(Kind::write, [&] { return ::pwrite(fd, p + done, size - done, static_cast<off_t>(offset + done)); });
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, system_error(errno)};
    }
    if (n == 0) return {done, system_error(ENOSPC)};
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace platform
