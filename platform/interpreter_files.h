// platform/interpreter_files.h: the file calls that only the bundled
// interpreter makes.
//
// The interpreter's output redirections and its copy target are created or
// emptied at open, as a shell does (the tool's own output files are not:
// see platform/files.h). New files get mode 0666 less the umask; every
// descriptor is close-on-exec.
#pragma once

#include <string>

#include "platform/files.h"
#include "platform/result.h"

namespace platform {

// open(2) write-only with O_CREAT, and O_APPEND when append is set, else
// O_TRUNC. A FIFO without a reader is refused with ENXIO. A symbolic link in
// the file's place is followed by the rule of platform/files.h (Links).
Result<int> open_output_target(const std::string& path, bool append, Links links = Links::any);

// The null device.
inline constexpr const char* kNullDevice = "/dev/null";

}  // namespace platform
