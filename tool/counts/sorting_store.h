// tool/counts/sorting_store.h: the store for a count file beyond the
// table's budget: from the second entry on, every decision is worked out
// ahead by sorting (tool/counts/count_join.h) and met in the second read
// of the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "services/text.h"
#include "tool/counts/count_join.h"
#include "tool/counts/exact_counts.h"
#include "tool/counts/store.h"

namespace tool::counts {

// At its first entry the updated counts and a look ahead through the log go
// into the join, which works out every decision in bounded memory; each
// entry then meets its decisions in entry order and makes each with the
// same steps as the other two stores, so a count that cannot be read is
// reported at the same decision. The work files are written once, as the
// table store writes them, at the phase's end or in the ending.
class SortingStore final : public Store {
 public:
  struct Settings {
    std::size_t memory = 0;        // what the sorts hold at once
    std::uint64_t log_bytes = 0;   // of the log, as the name scan read it
    long break_while_sorting = 0;  // the entry whose sorts a break request meets (0: none)
  };
  SortingStore(ExactCounts& exact, const Settings& settings) : exact_(exact), settings_(settings) {}

  // Taken::no, with the work files written as they stand before it, when
  // the log now has more entries than were worked out: the file store then
  // takes this one and every later one.
  Taken visit(Decider& decider, const LogEntry& entry) override;
  // Runs once.
  void write_work_files() override;

 private:
  static constexpr std::uint64_t kNoPass = UINT64_MAX;
  static constexpr std::uint64_t kAll = UINT64_MAX;

  void build(long entry);
  void add_later_entries();

  ExactCounts& exact_;
  Settings settings_;
  std::unique_ptr<CountJoin> join_;
  services::Text line_;
  std::uint64_t visited_ = 0;             // the latest entry visited
  std::uint64_t in_pass_ = kNoPass;       // the count line of the decision under way
  std::uint64_t applied_through_ = kAll;  // the latest entry's decisions are made below this line
  bool written_ = false;
};

}  // namespace tool::counts
