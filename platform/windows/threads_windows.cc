// platform/windows/threads_windows.cc: Windows implementation of
// platform/threads.h. Windows delivers no signals to threads: the console's
// control routine runs on a thread of the system's own, so a helper needs
// no mask.

#include "platform/threads.h"

#include <utility>

#include "platform/thread_start.h"

namespace platform {

Result<std::thread> start_thread_without_signals(std::function<void()> body) {
  return start_std_thread(std::move(body));
}

}  // namespace platform
