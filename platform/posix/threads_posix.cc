// platform/posix/threads_posix.cc: POSIX implementation of platform/threads.h.

#include "platform/threads.h"

#include <signal.h>

#include <utility>

#include "platform/thread_start.h"

namespace platform {

Result<std::thread> start_thread_without_signals(std::function<void()> body) {
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);  // the new thread inherits this mask
  // The caller's mask comes back also when no thread can be had.
  struct Restore {
    const sigset_t& saved;
    ~Restore() { ::pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  } restore{saved};
  return start_std_thread(std::move(body));
}

}  // namespace platform
