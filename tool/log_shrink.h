// tool/log_shrink.h: the third phase: the shrunken log, one decision line
// per entry, and the work files in their final states.
#pragma once

#include <cstddef>

#include "services/text_files.h"

namespace tool {

// `scanned` is the log as the name scan read it: the shrink reads the same
// file and no more of it.
void run_log_shrink(float keep_limit, const services::InputExtent& scanned);

// The memory the phase may take for the counts, beyond the tool's own few
// MiB (its buffers, the console): the count table is used while its blocks
// (line bytes, line records and slots, a doubling slot table counted twice)
// stay within it. A count file that does not fit is read through once by
// the first entry, and every later decision is worked out ahead by sorting
// (tool/count_join.h), the sorts' chunks and buffers within the same
// memory, their runs in nameless scratch files in TMPDIR; time grows with
// N log N for N entries and count lines.
inline constexpr std::size_t kCountTableBudget = 256u << 20;
// Sets the budget; 0 streams the count file through once per entry from
// the first entry on, in constant memory (the reference the other two are
// checked against).
void set_count_table_budget(std::size_t bytes);

// Test seam: posts a break request when the given entry (1-based) is
// reached, right after its name is shown, or inside its first decision,
// right after "gefunden, hat", or (while_sorting) while the sorting store
// works the decisions out ahead, which it does at that entry if at all.
// Entry 0 never matches.
struct LogShrinkBreak {
  long entry = 0;
  bool in_decision = false;
  bool while_sorting = false;
};
void set_log_shrink_break_for_test(LogShrinkBreak where);

// Test seam: the count stores that have taken an entry, or the part of
// the first entry's pass that the table could not hold, so far.
inline constexpr int kFileStore = 1;
inline constexpr int kTableStore = 2;
inline constexpr int kJoinStore = 4;
int count_stores_used_for_test();

}  // namespace tool
