// tool/log_shrink.h: the third phase: the shrunken log, one decision line
// per entry, and the work files in their final states.
#pragma once

#include <cstddef>

#include "services/text_files.h"

namespace tool {

// `scanned` is the log as the name scan read it: the shrink reads the same
// file and no more of it.
void run_log_shrink(float keep_limit, const services::InputExtent& scanned);

// The memory budget of the count table: the table is used while the blocks
// it allocates (the count line texts, the line records, the key index with
// its slots, chain and key bytes, counted by their allocated sizes and with a
// growing block counted twice while it is copied) stay within it; a larger
// count file is streamed through once per entry instead, in constant memory.
inline constexpr std::size_t kCountTableBudget = 256u << 20;
// Sets the budget; 0 streams the count file from the first entry on.
void set_count_table_budget(std::size_t bytes);

// Test seam: posts a break request when the given entry (1-based) is
// reached, right after its name is shown, or inside its first decision,
// right after "gefunden, hat". Entry 0 never matches.
struct LogShrinkBreak {
  long entry = 0;
  bool in_decision = false;
};
void set_log_shrink_break_for_test(LogShrinkBreak where);

}  // namespace tool
