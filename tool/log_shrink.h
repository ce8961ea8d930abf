// tool/log_shrink.h: the third phase: the shrunken log, one decision line
// per entry, and the work files in their final states.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/numbers.h"
#include "services/text.h"
#include "tool/counts/store.h"
#include "tool/run_state.h"

namespace tool {

// With the run's keep limit and its count store; run.scanned is the log as
// the name scan read it: the shrink reads the same file and no more of it.
void run_log_shrink(RunState& run);

// What the shrink knows while it reads the log, and the decisions it makes
// on the count lines that the count store finds (tool/counts/store.h).
struct Shrink final : counts::Decider {
  services::Number keep_limit = 1;
  services::Text separator;
  services::Number skip = 0;
  long entries = 0;  // marker lines handled

  services::Number decide(std::string_view marker, const services::Text& count_line, int position) override;
  services::Number decide(std::string_view marker, services::Number count) override;
  std::int64_t decide_exact(std::string_view marker, std::int64_t count) override;
};

}  // namespace tool
