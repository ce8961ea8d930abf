// platform/system_error.h: where both systems' calls in platform/ make the
// Error of platform/result.h from the system's number; nothing outside
// platform/ includes this header.
//
// posix/file_condition_posix.cc and windows/file_condition_windows.cc hold
// the tables (platform/file_condition.h).
#pragma once

#include <string>

#include "platform/result.h"

namespace platform {

// The number a refused open reports for a symbolic link of another owner
// in the file's place (no system number): FileCondition::foreign_link.
inline constexpr int kForeignLink = -2;

// The error of the system's number (0: none), by the table.
Error system_error(int number);

// The error of an open of path that the system refused with number: as
// system_error, except that a missing file is path_not_found when the
// directory part of path is not an existing directory, or one removed
// while it is the working directory (POSIX reports a missing file and a
// missing directory alike).
Error open_refused(const std::string& path, int number);

}  // namespace platform
