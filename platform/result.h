// platform/result.h: how a system call's outcome crosses the platform boundary.
//
// Every call in platform/ turns errno into a value exactly once, here, so the
// services above never read errno and never see a POSIX type they would have
// to interpret. A zero error means success.
#pragma once

#include <cstddef>

namespace platform {

// errno of a failed call, 0 for success.
using Errno = int;

template <class T>
struct Result {
  T value{};
  Errno error = 0;
  bool ok() const { return error == 0; }
};

}  // namespace platform
