// platform/failure_kind.cc: errno values sorted into the conditions of
// platform/failure_kind.h.

#include "platform/failure_kind.h"

#include <cerrno>

namespace platform {

FailureKind classify_failure(Errno error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureKind::full_medium;
    case EROFS:
      return FailureKind::write_protected;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FailureKind::access_refused;
    case ENOENT:
    case ENOTDIR:
      return FailureKind::path_missing;
    case EIO:
    case ENXIO:
    case ENODEV:
      return FailureKind::device_failure;
    case ENOMEM:
      return FailureKind::no_memory;
    case EPIPE:
      return FailureKind::output_closed;
    case EBADF:
      return FailureKind::not_open;
    case EMFILE:
    case ENFILE:
      return FailureKind::too_many_files;
    default:
      return FailureKind::other;
  }
}

Errno full_medium_errno() { return ENOSPC; }

Errno device_failure_errno() { return EIO; }

}  // namespace platform
