// platform/file_condition.h: what a failed system call means, as the few
// conditions the services tell apart.
//
// The calls of platform/ give each failure its condition once, where they
// make the call, in the Error of platform/result.h: one table per system
// (posix/file_condition_posix.cc for errno, windows/file_condition_windows.cc
// for GetLastError()). The services then choose the tool's numbered code per
// operation (the same condition can be code 61 while writing and 67 while
// creating). Nothing above this layer sees the system's numbers.
//
//   condition          errno                                  meaning
//   none               0                                      no failure
//   not_found          ENOENT                                 the file does not exist
//   path_not_found     ENOTDIR ENAMETOOLONG ELOOP, and ENOENT a directory on the path is missing
//                      when the file's directory is missing   (or the path cannot be followed)
//                      or was removed
//   access_refused     EACCES EPERM EISDIR                    permissions, a read-only file, a
//                                                             directory in the file's place
//   sharing_conflict   ETXTBSY EBUSY EAGAIN/EWOULDBLOCK       another process holds the file
//                      EDEADLK ENOLCK                         (running program, lease or lock)
//   write_protected    EROFS                                  read-only file system
//   no_space           ENOSPC EDQUOT EFBIG                    the medium (or the quota, or the
//                                                             file-size limit) takes no more
//   directory_full     EMLINK                                 the directory takes no more entries
//   too_many_files     EMFILE ENFILE                          no descriptor left
//   device_not_ready   ENOMEDIUM                              no medium in the drive
//   unknown_medium     EMEDIUMTYPE                            a medium of the wrong type
//   no_device          ENXIO ENODEV                           the device does not exist
//   io_error           EIO ESTALE                             the device failed (a read or write
//                                                             fault, a lost share)
//   pipe_closed        EPIPE                                  the reader of a pipe went away (the
//                                                             text files count it as io_error)
//   no_memory          ENOMEM                                 the system had no memory for the call
//   not_open           EBADF                                  the descriptor is not open for that
//   already_exists     EEXIST                                 an exclusive create found a file
//   invalid            EINVAL                                 the call does not apply to this file
//                                                             (ftruncate of a pipe or a device)
//   interrupted        EINTR                                  a break signal ended a wait that
//                                                             might never have ended
//   foreign_link       kForeignLink (platform/system_error.h) a symbolic link of another owner
//                                                             in the file's place, not followed
//   other              anything else
//
// ENOENT is path_not_found only where an open (platform/files.h) was
// refused: the open looks whether the file's directory is there. A write
// that the system accepted only in part is no_space (platform/files.h).
// EINTR, and EAGAIN (EWOULDBLOCK) of a non-blocking descriptor, also set
// Error::may_try_again; EAGAIN keeps its condition sharing_conflict.
#pragma once

namespace platform {

enum class FileCondition {
  none,
  not_found,
  path_not_found,
  access_refused,
  sharing_conflict,
  write_protected,
  no_space,
  directory_full,
  too_many_files,
  device_not_ready,
  unknown_medium,
  no_device,
  io_error,
  pipe_closed,
  no_memory,
  not_open,
  already_exists,
  invalid,
  interrupted,
  foreign_link,
  other,
};

}  // namespace platform
