// tool/command_line.h: the command tail of the running program.
#pragma once

#include "services/text.h"

namespace tool {

// The program's arguments joined by single blanks, as the shell's word
// splitting left them, cut to the 126 bytes a command tail can hold.
services::Text command_tail(int argc, char** argv);

}  // namespace tool
