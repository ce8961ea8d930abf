// platform/threads.h: starting a helper thread that never takes the
// process's signals.
//
// Signal handlers then always run on the main thread, and a helper blocked
// in poll is woken only through its own pipe, never by EINTR.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts body on a new thread whose signal mask blocks every signal. The
// caller's own mask is unchanged when this returns.
std::thread start_thread_without_signals(std::function<void()> body);

}  // namespace platform
