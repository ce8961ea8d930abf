// platform/windows/self_pipe_windows.cc: Windows implementation of
// platform/self_pipe.h: a manual-reset event under a descriptor instead of
// a pipe (an event can be waited on, a pipe cannot). notify sets it, drain
// resets it; the waits of terminal_windows.cc wait on it.

#include "platform/self_pipe.h"

#include <io.h>

#include "platform/windows/win32_calls.h"

namespace platform {

SelfPipe::~SelfPipe() {
  if (fds_[0] >= 0) (void)::_close(fds_[0]);
}

Errno SelfPipe::open() {
  if (fds_[0] >= 0) return 0;
  HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return win32::last_error();
  Result<int> fd = win32::descriptor_for(event);
  if (!fd.ok()) return fd.error;
  fds_[0] = fd.value;
  fds_[1] = -1;
  return 0;
}

void SelfPipe::notify() noexcept {
  if (fds_[0] >= 0) (void)::SetEvent(win32::handle_of(fds_[0]));
}

void SelfPipe::drain() {
  if (fds_[0] >= 0) (void)::ResetEvent(win32::handle_of(fds_[0]));
}

}  // namespace platform
