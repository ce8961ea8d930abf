// tool/log_shrink.h: the third phase: the shrunken log, one decision line
// per entry, and the work files in their final states.
#pragma once

namespace tool {

void run_log_shrink(float keep_limit);

}  // namespace tool
