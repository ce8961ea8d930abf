// platform/posix/threads_posix.cc: POSIX implementation of platform/threads.h.

#include "platform/threads.h"

#include <signal.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/fault_injection.h"

namespace platform {

Result<std::thread> start_thread_without_signals(std::function<void()> body) {
  if (Errno e = fault::injected(fault::Kind::thread_start)) return {std::thread(), e};
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);  // the new thread inherits this mask
  // The caller's mask comes back also when no thread can be had.
  struct Restore {
    const sigset_t& saved;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  } restore{saved};
  // std::thread reports a refused pthread_create as std::system_error with
  // its errno, and no memory for the thread's state as std::bad_alloc.
  try {
    return {std::thread(std::move(body)), 0};
  } catch (const std::system_error& e) {
    return {std::thread(), e.code().value() != 0 ? e.code().value() : EAGAIN};
  } catch (const std::bad_alloc&) {
    return {std::thread(), ENOMEM};
  }
}

}  // namespace platform
