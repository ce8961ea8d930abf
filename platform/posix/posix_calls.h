// platform/posix/posix_calls.h: small pieces the POSIX implementations in
// platform/posix/ share; nothing outside it includes this header.
//
// It promises one way of doing each: a call retried when a signal
// interrupted it, a descriptor made blocking again after an open that must
// not wait, and the errno values that mean the medium took no more.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/result.h"

namespace platform::posix {

// Calls call until it does not fail with EINTR; its result.
template <class Call>
auto retry_eintr(Call call) {
  for (;;) {
    auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

// Clears O_NONBLOCK of fd (set only so that the open did not wait); on
// failure fd is closed and the errno returned.
inline Errno make_blocking_or_close(int fd) {
  int status = ::fcntl(fd, F_GETFL);
  if (status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1) return 0;
  Errno e = errno;
  ::close(fd);
  return e;
}

}  // namespace platform::posix
