// platform/windows/threads_windows.cc: Windows implementation of
// platform/threads.h. Windows delivers no signals to threads: the console's
// control routine runs on a thread of the system's own, so a helper needs
// no mask.

#include "platform/threads.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/fault_injection.h"

namespace platform {

Result<std::thread> start_thread_without_signals(std::function<void()> body) {
  if (Errno e = fault::injected(fault::Kind::thread_start)) return {std::thread(), e};
  try {
    return {std::thread(std::move(body)), 0};
  } catch (const std::system_error& e) {
    return {std::thread(), e.code().value() != 0 ? e.code().value() : EAGAIN};
  } catch (const std::bad_alloc&) {
    return {std::thread(), ENOMEM};
  }
}

}  // namespace platform
