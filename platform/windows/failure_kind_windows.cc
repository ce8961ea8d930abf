// platform/windows/failure_kind_windows.cc: GetLastError() values sorted
// into the conditions of platform/failure_kind.h.

#include "platform/failure_kind.h"

#include "platform/windows/win32_calls.h"

namespace platform {

// Sorts a Win32 error code carried in an Errno into a FailureKind through one switch, where codes
// that mean the same to the caller share a result. Codes not listed, zero among them, give other.
// The two functions after it go the opposite way, each starting from one code that the switch
// lists under the kind in question.
FailureKind classify_failure(Errno error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE:
      return FailureKind::full_medium;
    case ERROR_WRITE_PROTECT:
      return FailureKind::write_protected;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    // A file held open or locked by another process counts as refused access, like missing rights.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FailureKind::access_refused;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    // Malformed names are grouped with paths that do not exist.
    case ERROR_INVALID_NAME:
      return FailureKind::path_missing;
    case ERROR_GEN_FAILURE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
      return FailureKind::device_failure;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return FailureKind::no_memory;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return FailureKind::output_closed;
    case ERROR_INVALID_HANDLE:
      return FailureKind::not_open;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FailureKind::too_many_files;
    default:
      return FailureKind::other;
  }
}

Errno full_medium_errno() { return win32::as_errno(ERROR_DISK_FULL); }

Errno device_failure_errno() { return win32::as_errno(ERROR_READ_FAULT); }

}  // namespace platform
