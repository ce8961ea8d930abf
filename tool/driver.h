// tool/driver.h: the run driver, the tool's only control flow.
//
// Clear the screen, show the banner, read the keep limit, run the three
// phases, end.
#pragma once

#include "services/text.h"

namespace tool {

// Runs the whole tool on the command tail; never returns.
[[noreturn]] void run(const services::Text& command_tail);

}  // namespace tool
