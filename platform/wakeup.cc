// platform/wakeup.cc: platform/wakeup.h for both systems, on the one
// self-pipe of platform/self_pipe.h (on Windows an event,
// self_pipe_windows.cc) and the two-descriptor wait of platform/terminal.h.

#include "platform/wakeup.h"

#include "platform/self_pipe.h"
#include "platform/terminal.h"

namespace platform {
namespace {

// Never destroyed: a signal handler (on Windows the console's control
// routine) may still notify while the process exits.
SelfPipe& wake_pipe() {
  static SelfPipe* pipe = new SelfPipe;
  return *pipe;
}

}  // namespace

Error wakeup_open() { return wake_pipe().open(); }

void wakeup_notify() noexcept { wake_pipe().notify(); }

bool wakeup_wait(int extra_fd) {
  SelfPipe& wake = wake_pipe();
  for (;;) {
    // An interrupted wait is made again: a break signal that is to end it
    // has notified the pipe in its handler, so it then returns at once.
    Result<Readiness> r = wait_readable_either(wake.read_fd(), extra_fd, -1);
    if (r.error.condition == FileCondition::interrupted) continue;
    if (!r.ok()) return false;
    if (r.value.first) wake.drain();
    return r.value.second;
  }
}

}  // namespace platform
