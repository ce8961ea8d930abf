// platform/posix/posix_calls.h: small pieces the POSIX implementations in
// platform/posix/ share; nothing outside it includes this header.
//
// It promises one way of doing each: a call retried when a signal
// interrupted it, a call that a test build may fail instead of making it
// (platform/fault_injection.h), a descriptor made blocking again after an
// open that must not wait, and the errno values that mean the medium took
// no more.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "platform/fault_injection.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform::posix {

// Calls call until it does not fail with EINTR; its result.
template <class Call>
auto retry_eintr(Call call) {
  for (;;) {
    auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

// Makes call, a system call that reports failure as -1 (or a null
// pointer) in errno, unless the test build's seam fails it as a call of
// kind: then that failure, without the call.
template <class Call>
auto faultable(fault::Kind kind, Call call) -> decltype(call()) {
  if (int e = fault::injected(kind)) {
    errno = e;
    if constexpr (std::is_pointer_v<decltype(call())>)
      return nullptr;
    else
      return static_cast<decltype(call())>(-1);
  }
  return call();
}

// retry_eintr of a call of kind: an interrupted call is made again, and
// the seam may fail each try.
template <class Call>
auto retry_eintr(fault::Kind kind, Call call) {
  return retry_eintr([&] { return faultable(kind, call); });
}

// Clears O_NONBLOCK of fd (set only so that the open did not wait); on
// failure fd is closed and the error returned.
inline Error make_blocking_or_close(int fd) {
  int status = ::fcntl(fd, F_GETFL);
  if (status != -1 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1) return {};
  int e = errno;
  ::close(fd);
  return system_error(e);
}

}  // namespace platform::posix
