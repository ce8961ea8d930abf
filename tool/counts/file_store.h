// tool/counts/file_store.h: the reference store, which the other two are
// checked against: the count file streamed through once per entry.
#pragma once

#include <string_view>

#include "services/text.h"
#include "tool/counts/exact_counts.h"
#include "tool/counts/store.h"

namespace tool::counts {

// Before every entry "KRENVATO.ANZ" is made a byte copy of the updated
// counts "KRENVATO.TMP" (from the second entry on), read through once and
// written out again as "KRENVATO.TMP" with the entry's count lines changed.
// Constant memory; work grows with entries times names. A count held
// exactly (ExactCounts) is decided with and written from the held count.
class FileStore final : public Store {
 public:
  // started: a pass was made before, so the updated counts become the
  // count file before this store's first one.
  FileStore(bool started, ExactCounts& exact) : started_(started), exact_(exact) {}

  Taken visit(Decider& decider, const LogEntry& entry) override;

  // Finishes a pass that another store began: the lines after the current.
  void finish_pass(Decider& decider, const LogEntry& entry);
  // One count line of the pass, read and its " =" found (at `position`,
  // 0 when it has none).
  void take_line(Decider& decider, const LogEntry& entry, const services::Text& line, int position);

 private:
  bool more_lines();
  void pass_line(Decider& decider, const LogEntry& entry);

  bool started_;
  ExactCounts& exact_;
  services::Text line_;
};

}  // namespace tool::counts
