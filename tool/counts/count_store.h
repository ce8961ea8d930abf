// tool/counts/count_store.h: where the log shrink finds an entry's count
// lines and writes them back changed: the door to three stores, chosen by
// the size of the count file, that give the same bytes everywhere, on the
// console and in all four files, also when the run ends early.
//
// - FileStore (tool/counts/file_store.h), the reference: the count file
//   streamed through once per entry, in constant memory.
// - TableStore (tool/counts/table_store.h): the count file read into a
//   table by the first entry's pass, the later entries looked up there; the
//   work files written once, in the states the file store would have left.
// - SortingStore (tool/counts/sorting_store.h), for a count file that
//   outgrows the table's budget during that first pass (the file store then
//   finishes the pass): every later decision worked out ahead by sorting.
// A count of ten million and more is written rounded to seven digits and
// cannot be read back from its text: the name count hands such counts on
// exactly (ExactCounts), and each store decides with the exact count where
// a count line holds the text written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "services/text.h"
#include "tool/counts/exact_counts.h"
#include "tool/counts/hints.h"
#include "tool/counts/store.h"

namespace tool::counts {

// The memory the phase may take for the counts, beyond the tool's own few
// MiB (its buffers, the console): the count table is used while its blocks
// (line bytes, line records and slots, a doubling slot table counted twice)
// stay within it. A count file that does not fit is read through once by
// the first entry, and every later decision is worked out ahead by sorting,
// the sorts' chunks and buffers within the same memory, their runs in
// nameless scratch files in TMPDIR; time grows with N log N for N entries
// and count lines.
inline constexpr std::size_t kCountTableBudget = 256u << 20;

class CountStore {
 public:
  CountStore();
  ~CountStore();
  CountStore(const CountStore&) = delete;
  CountStore& operator=(const CountStore&) = delete;

  // What the name scan and the name count tell ahead.
  Hints& hints() { return hints_; }
  // The count phase tells the exact count of a name whose count it wrote
  // rounded (ExactCounts), before the first entry.
  void hold_exact_count(std::string_view name, std::uint64_t count);
  // The shrink reads `bytes` of the log, as the name scan read it; the
  // sorting store's look through the log reads as far.
  void read_log_within(std::uint64_t bytes) { log_bytes_ = bytes; }

  // Finds the entry's count lines, has each decided by `decider`, and
  // keeps them changed: the table until it proves too large, then the
  // sorting store; the file store alone with a budget of 0.
  void visit(Decider& decider, const LogEntry& entry);
  // The entry whose name is `name`, the log's entry number `entry` (from
  // 0), comes next: what its lookup will need, and the lookups of the two
  // entries after it (by the names the scan noted), is asked for ahead.
  // Changes nothing; visit works the same without it.
  void look_ahead(const services::Text& name, long entry);
  // "KRENVATO.TMP" and "KRENVATO.ANZ" as the file store would have left
  // them at this point; at the phase's end or in the ending.
  void write_work_files();

 private:
  void choose(long entry);
  void hand_on(Taken taken);
  void take(std::unique_ptr<Store> store, int kind);

  ExactCounts exact_;  // first: the stores hold on to it
  Hints hints_;
  std::uint64_t log_bytes_ = 0;
  std::unique_ptr<Store> store_;
  int kind_ = 0;  // of store_
};

}  // namespace tool::counts
