// platform/threads.cc: POSIX implementation of platform/threads.h.

#include "platform/threads.h"

#include <signal.h>

namespace platform {

std::thread start_thread_without_signals(std::function<void()> body) {
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);  // the new thread inherits this mask
  std::thread thread(std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return thread;
}

}  // namespace platform
