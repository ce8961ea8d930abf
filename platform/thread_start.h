// platform/thread_start.h: the start of a std::thread as both systems'
// platform/threads.h make it, its refusal turned into a value; nothing
// outside platform/ includes this header.
#pragma once

#include <cerrno>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/result.h"
#include "platform/system_error.h"

namespace platform {

// Starts body on a std::thread with the caller's signal mask as it stands.
// std::thread reports a refused start as std::system_error with the
// system's error, and no memory for the thread's state as std::bad_alloc:
// both come back as the error, EAGAIN where the system named none.
inline Result<std::thread> start_std_thread(std::function<void()> body) {
  if (int e = fault::injected(fault::Kind::thread_start)) return {std::thread(), system_error(e)};
  try {
    return {std::thread(std::move(body)), {}};
  } catch (const std::system_error& e) {
    return {std::thread(), system_error(e.code().value() != 0 ? e.code().value() : EAGAIN)};
  } catch (const std::bad_alloc&) {
    return {std::thread(), system_error(ENOMEM)};
  }
}

}  // namespace platform
