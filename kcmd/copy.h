// kcmd/copy.h: the built-in copy command.
//
// copy SOURCE TARGET makes TARGET a byte copy of SOURCE (created with mode
// 0666 less the umask, or emptied first) and writes "        1 Datei(en)
// kopiert" to the command's output. A file is never copied onto itself: that
// would empty it. Failures are reported on standard error; nothing is
// written to the output then.
#pragma once

#include <string>
#include <vector>

namespace kcmd {

// arguments: the words after "copy". Returns the exit code: 0 after the
// copy, 1 when it failed or the arguments are not two names.
int copy_command(const std::vector<std::string>& arguments, int output_fd);

}  // namespace kcmd
