// tool/keep_limit.h: the keep limit from the command line.
#pragma once

#include "services/text.h"

namespace tool {

// Reads, reports and settles the keep limit from the command tail; always
// greater than 0 afterwards.
float read_keep_limit(const services::Text& command_tail);

}  // namespace tool
