// platform/error_kind.cc: errno to ErrorKind.

#include "platform/error_kind.h"

#include <cerrno>

namespace platform {

// Sorts errno values into coarse kinds by a fixed table, with unlisted ones falling to other.
ErrorKind kind_of(Errno error) {
  switch (error) {
    case 0:
      return ErrorKind::none;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ErrorKind::not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return ErrorKind::access_denied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorKind::medium_full;
    // EAGAIN belongs here because starting a process reports an exhausted process limit that way.
    case ENOMEM:
    case EAGAIN:
      return ErrorKind::no_resources;
    default:
      return ErrorKind::other;
  }
}

}  // namespace platform
