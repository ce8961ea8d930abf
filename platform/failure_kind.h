// platform/failure_kind.h: what a failed call means to a user who reads
// about it in words (the sort command's reports).
//
// The conditions of platform/file_condition.h grouped as the sort command
// tells them apart.
#pragma once

#include "platform/result.h"

namespace platform {

enum class FailureKind {
  full_medium,      // no space (also a write the system took only in part)
  write_protected,  // a read-only file system
  access_refused,   // permissions, a directory read or written as a file
  path_missing,     // the file or a directory on its path does not exist
  device_failure,   // the device failed or does not exist
  no_memory,
  output_closed,    // the reader of a pipe went away
  not_open,         // the descriptor is not open for that direction
  too_many_files,   // no descriptor left
  other,
};

FailureKind classify_failure(const Error& error);

}  // namespace platform
