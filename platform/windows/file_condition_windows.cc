// platform/windows/file_condition_windows.cc: the Windows counterpart of the
// errno table of file_condition.h: GetLastError() values sorted into the
// same conditions, so that the services choose the same codes; and the
// Errors of platform/system_error.h made by it. Only ERROR_OPERATION_ABORTED
// may be tried again.
//
//   condition          Win32 error
//   not_found          ERROR_FILE_NOT_FOUND
//   path_not_found     ERROR_PATH_NOT_FOUND ERROR_INVALID_NAME ERROR_FILENAME_EXCED_RANGE
//                      ERROR_DIRECTORY ERROR_BAD_PATHNAME ERROR_BAD_NETPATH ERROR_BAD_NET_NAME
//                      ERROR_CANT_RESOLVE_FILENAME
//   access_refused     ERROR_ACCESS_DENIED ERROR_PRIVILEGE_NOT_HELD ERROR_DELETE_PENDING
//   sharing_conflict   ERROR_SHARING_VIOLATION ERROR_LOCK_VIOLATION ERROR_DRIVE_LOCKED ERROR_BUSY
//                      ERROR_USER_MAPPED_FILE
//   write_protected    ERROR_WRITE_PROTECT
//   no_space           ERROR_DISK_FULL ERROR_HANDLE_DISK_FULL ERROR_DISK_QUOTA_EXCEEDED
//                      ERROR_FILE_TOO_LARGE
//   directory_full     ERROR_CANNOT_MAKE
//   too_many_files     ERROR_TOO_MANY_OPEN_FILES ERROR_NO_MORE_SEARCH_HANDLES
//   device_not_ready   ERROR_NOT_READY ERROR_NO_MEDIA_IN_DRIVE
//   unknown_medium     ERROR_UNRECOGNIZED_MEDIA ERROR_WRONG_DISK ERROR_CRC ERROR_SECTOR_NOT_FOUND
//   no_device          ERROR_INVALID_DRIVE ERROR_BAD_UNIT ERROR_DEV_NOT_EXIST ERROR_FILE_OFFLINE
//   io_error           ERROR_GEN_FAILURE ERROR_READ_FAULT ERROR_WRITE_FAULT ERROR_IO_DEVICE
//                      ERROR_BROKEN_PIPE ERROR_NO_DATA ERROR_NETNAME_DELETED ERROR_UNEXP_NET_ERR
//                      ERROR_SEM_TIMEOUT
//   already_exists     ERROR_FILE_EXISTS ERROR_ALREADY_EXISTS
//   invalid            ERROR_INVALID_PARAMETER ERROR_INVALID_FUNCTION
//   interrupted        ERROR_OPERATION_ABORTED (a wait the break cancelled)
//   other              anything else

#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/windows/win32_calls.h"

namespace platform {
namespace {

FileCondition condition_of(int e) {
  switch (static_cast<DWORD>(e)) {
    case 0:
      return FileCondition::none;
    case ERROR_FILE_NOT_FOUND:
      return FileCondition::not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return FileCondition::path_not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
      return FileCondition::access_refused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY:
    case ERROR_USER_MAPPED_FILE:
      return FileCondition::sharing_conflict;
    case ERROR_WRITE_PROTECT:
      return FileCondition::write_protected;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE:
      return FileCondition::no_space;
    case ERROR_CANNOT_MAKE:
      return FileCondition::directory_full;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_MORE_SEARCH_HANDLES:
      return FileCondition::too_many_files;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return FileCondition::device_not_ready;
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_WRONG_DISK:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
      return FileCondition::unknown_medium;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_OFFLINE:
      return FileCondition::no_device;
    case ERROR_GEN_FAILURE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_SEM_TIMEOUT:
      return FileCondition::io_error;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileCondition::already_exists;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
      return FileCondition::invalid;
    case ERROR_OPERATION_ABORTED:
      return FileCondition::interrupted;
    default:
      return FileCondition::other;
  }
}

bool may_try_again(int e) { return static_cast<DWORD>(e) == ERROR_OPERATION_ABORTED; }

std::string directory_part(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace

Error system_error(int number) { return {condition_of(number), may_try_again(number), number}; }

Error open_refused(const std::string& path, int number) {
  // Windows tells a missing directory from a missing file itself; a
  // working directory removed while in use still reports the file.
  Error e = system_error(number);
  if (static_cast<DWORD>(number) == ERROR_FILE_NOT_FOUND && !is_directory(directory_part(path)))
    e.condition = FileCondition::path_not_found;
  return e;
}

Error device_failure() { return system_error(static_cast<int>(ERROR_READ_FAULT)); }

}  // namespace platform
