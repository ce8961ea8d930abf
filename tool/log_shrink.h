// tool/log_shrink.h: the third phase: the shrunken log, one decision line
// per entry, and the work files in their final states.
#pragma once

#include <cstddef>

#include "tool/count_store.h"
#include "tool/run_state.h"

namespace tool {

// With the run's keep limit and its count store; run.scanned is the log as
// the name scan read it: the shrink reads the same file and no more of it.
void run_log_shrink(RunState& run);

// The count stores' budget and the phase's test seams: tool/count_store.h.
void set_log_shrink_break_for_test(LogShrinkBreak where);

}  // namespace tool
