// platform/error_kind.h: the kinds of failure that code above the platform
// layer tells apart, so that it never has to interpret an errno itself.
//
// The table in error_kind.cc is the one place where an errno of a start,
// open, read or write becomes one of these kinds.
#pragma once

#include "platform/result.h"

namespace platform {

enum class ErrorKind {
  none,           // 0: success
  not_found,      // the file or a directory on its path does not exist
  access_denied,  // permissions, a read-only file system, a directory where a file was wanted
  medium_full,    // no space left, quota or file-size limit reached
  no_resources,   // not enough memory or processes to start a program
  other,
};

ErrorKind kind_of(Errno error);

}  // namespace platform
