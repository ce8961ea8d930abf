// platform/windows/wakeup_windows.cc: Windows implementation of
// platform/wakeup.h, on the one wake-up event of self_pipe_windows.cc.

#include "platform/wakeup.h"

#include "platform/self_pipe.h"
#include "platform/terminal.h"

namespace platform {
namespace {

// Never destroyed: the console's control routine may still notify while
// the process exits.
SelfPipe& wake_pipe() {
  static SelfPipe* pipe = new SelfPipe;
  return *pipe;
}

}  // namespace

Errno wakeup_open() { return wake_pipe().open(); }

void wakeup_notify() noexcept { wake_pipe().notify(); }

bool wakeup_wait(int extra_fd) {
  SelfPipe& wake = wake_pipe();
  Result<Readiness> r = wait_readable_either(wake.read_fd(), extra_fd, -1);
  if (!r.ok()) return false;
  if (r.value.first) wake.drain();
  return r.value.second;
}

}  // namespace platform
