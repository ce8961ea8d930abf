// platform/posix/file_condition_posix.cc: the errno table of
// file_condition.h, and the Errors of platform/system_error.h made by it.

#include <cerrno>

#include "platform/files.h"
#include "platform/system_error.h"

namespace platform {
namespace {

// Turns an errno into an Error that carries its condition, a flag for trying again and the number
// itself. system_error works from the number alone; open_refused starts from that result and, for
// ENOENT, looks at the file system to tell a missing directory from a missing file. Numbers
// outside the table become other.
FileCondition condition_of(int e) {
  switch (e) {
    case 0:
      return FileCondition::none;
    case ENOENT:
      return FileCondition::not_found;
    case kForeignLink:
      return FileCondition::foreign_link;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileCondition::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FileCondition::access_refused;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label for it would not compile.
    case EWOULDBLOCK:
#endif
    case EDEADLK:
    case ENOLCK:
      return FileCondition::sharing_conflict;
    case EROFS:
      return FileCondition::write_protected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileCondition::no_space;
    case EMLINK:
      return FileCondition::directory_full;
    case EMFILE:
    case ENFILE:
      return FileCondition::too_many_files;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return FileCondition::device_not_ready;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return FileCondition::unknown_medium;
#endif
    case ENXIO:
    case ENODEV:
      return FileCondition::no_device;
    case EIO:
    case ESTALE:
      return FileCondition::io_error;
    case EPIPE:
      return FileCondition::pipe_closed;
    case ENOMEM:
      return FileCondition::no_memory;
    case EBADF:
      return FileCondition::not_open;
    case EEXIST:
      return FileCondition::already_exists;
    case EINVAL:
      return FileCondition::invalid;
    case EINTR:
      return FileCondition::interrupted;
    default:
      return FileCondition::other;
  }
}

bool may_try_again(int e) { return e == EINTR || e == EAGAIN || e == EWOULDBLOCK; }

std::string directory_part(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The root needs its own case: cutting "/x" at slash 0 would leave an empty path. "a/b" gives
  // "a", and a bare "x" gives ".".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Error system_error(int number) { return {condition_of(number), may_try_again(number), number}; }

Error open_refused(const std::string& path, int number) {
  Error e = system_error(number);
  // For "a/b" the condition stays not_found while "a" is a directory; system_number stays ENOENT
  // either way. The number came in by value, so the stat behind is_directory may overwrite errno
  // without changing the result.
  if (number == ENOENT && !is_directory(directory_part(path))) e.condition = FileCondition::path_not_found;
  return e;
}

Error device_failure() { return system_error(EIO); }

}  // namespace platform
