// platform/failure_kind.h: what a failed call's errno means to a user.
//
// Programs that report a failure in words (the sort command) ask here which
// of a few conditions an errno stands for, so that no errno value is ever
// interpreted outside platform/.
#pragma once

#include "platform/result.h"

namespace platform {

enum class FailureKind {
  full_medium,      // ENOSPC, EDQUOT, EFBIG, or a write the system took only in part
  write_protected,  // EROFS
  access_refused,   // EACCES, EPERM, EISDIR (a directory read or written as a file)
  path_missing,     // ENOENT, ENOTDIR
  device_failure,   // EIO, ENXIO, ENODEV
  no_memory,        // ENOMEM
  output_closed,    // EPIPE: the reader of a pipe went away
  not_open,         // EBADF: the descriptor is not open for that direction
  too_many_files,   // EMFILE, ENFILE
  other,
};

FailureKind classify_failure(Errno error);

// The errno that stands for a write the system accepted only in part.
Errno full_medium_errno();
// The errno that stands for data that came back shorter than it was written.
Errno device_failure_errno();

}  // namespace platform
