// platform/result.h: how a system call's outcome crosses the platform boundary.
//
// Every call in platform/ turns the system's report of a failure (errno on
// POSIX, GetLastError() on Windows) into an Error exactly once, where it
// makes the call (platform/system_error.h): the condition the failure
// means, whether the call may simply be made again, and the system's own
// number. The services above read the condition and the flag, never the
// number; it is kept only for messages that show it (the sort command's
// "Systemfehler Nr."). An error whose condition is none is success.
#pragma once

#include "platform/file_condition.h"

namespace platform {

struct Error {
  FileCondition condition = FileCondition::none;
  // A signal interrupted the call, or a non-blocking descriptor had
  // nothing yet (or no room): the same call may be made again.
  bool may_try_again = false;
  // errno on POSIX, GetLastError() on Windows; 0 for success.
  int system_number = 0;

  bool failed() const { return condition != FileCondition::none; }
};

template <class T>
struct Result {
  T value{};
  Error error{};
  bool ok() const { return !error.failed(); }
};

// The error that stands for data that came back shorter than it was
// written (a damaged scratch file): an io_error.
Error device_failure();

}  // namespace platform
