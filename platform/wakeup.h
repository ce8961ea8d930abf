// platform/wakeup.h: a self-pipe that lets a signal handler wake a waiting
// thread without polling.
#pragma once

#include "platform/result.h"

namespace platform {

// Creates the pipe once; later calls do nothing.
Error wakeup_open();
// Async-signal-safe: makes the next wakeup_wait return. Never blocks.
void wakeup_notify() noexcept;
// Waits until wakeup_notify was called or extra_fd (if >= 0) is readable.
// Returns true when extra_fd is readable. Notifications are drained.
bool wakeup_wait(int extra_fd);

}  // namespace platform
