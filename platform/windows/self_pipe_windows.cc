// platform/windows/self_pipe_windows.cc: Windows implementation of
// platform/self_pipe.h: a manual-reset event instead of a pipe (an event can
// be waited on, a pipe cannot). notify sets it, drain resets it; the waits
// of terminal_windows.cc wait on it.
//
// The C runtime gives no descriptor for an event, so the descriptor is one
// opened on the null device, and the event is found by it (event_of).

#include "platform/self_pipe.h"

#include <io.h>

#include <array>
#include <atomic>

#include "platform/windows/win32_calls.h"

namespace platform {
namespace win32 {
namespace {

// Events by descriptor number; few are ever made.
constexpr std::size_t kMaxEvents = 64;
std::array<std::atomic<HANDLE>, kMaxEvents> events{};

}  // namespace

HANDLE event_of(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= kMaxEvents) return nullptr;
  return events[static_cast<std::size_t>(fd)].load();
}

}  // namespace win32

SelfPipe::~SelfPipe() {
  if (fds_[0] < 0) return;
  HANDLE event = win32::event_of(fds_[0]);
  win32::events[static_cast<std::size_t>(fds_[0])].store(nullptr);
  if (event != nullptr) ::CloseHandle(event);
  (void)::_close(fds_[0]);
}

Error SelfPipe::open() {
  if (fds_[0] >= 0) return {};
  Result<int> fd = win32::open_handle("NUL", GENERIC_READ, OPEN_EXISTING);
  if (!fd.ok()) return fd.error;
  if (static_cast<std::size_t>(fd.value) >= win32::kMaxEvents) {
    (void)::_close(fd.value);
    return win32::error_of(ERROR_TOO_MANY_OPEN_FILES);
  }
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    Error e = win32::last_error();
    (void)::_close(fd.value);
    return e;
  }
  win32::events[static_cast<std::size_t>(fd.value)].store(event);
  fds_[0] = fd.value;
  fds_[1] = -1;
  return {};
}

void SelfPipe::notify() noexcept {
  if (HANDLE event = win32::event_of(fds_[0])) (void)::SetEvent(event);
}

void SelfPipe::drain() {
  if (HANDLE event = win32::event_of(fds_[0])) (void)::ResetEvent(event);
}

}  // namespace platform
