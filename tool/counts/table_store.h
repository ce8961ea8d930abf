// tool/counts/table_store.h: the table store: the count file read into a
// table by key (tool/counts/count_table.h) by the first entry's pass, every
// later entry's count lines looked up there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "services/text_files.h"
#include "services/text.h"
#include "tool/counts/count_table.h"
#include "tool/counts/exact_counts.h"
#include "tool/counts/hints.h"
#include "tool/counts/store.h"

namespace tool::counts {

// The first pass reads the count file line by line as the file store reads
// it. The two work files are written once, at the phase's end or in the
// ending, in the states the file store would have left at that point:
// "KRENVATO.TMP" holds the updated counts as far as the current pass had
// come, "KRENVATO.ANZ" the counts before the latest entry. When the table
// outgrows its budget during that first pass, its lines are written to
// "KRENVATO.TMP", the file store finishes the pass, and the later entries
// need the sorting store. A count held exactly (ExactCounts) is held beside
// its entry in the table.
class TableStore final : public Store {
 public:
  // budget: what the table's blocks may take (CountTable::add); hints: the
  // count file's lines, which size the table up front, and the names the
  // scan noted, for the look ahead.
  TableStore(ExactCounts& exact, const Hints& hints, std::size_t budget)
      : exact_(exact), hints_(hints), budget_(budget) {}

  // The first entry this store takes makes the pass that reads the count
  // file into the table; and_handed_on when a count line would have taken
  // the table over the budget: the file store then finished the pass, from
  // that line on.
  Taken visit(Decider& decider, const LogEntry& entry) override;
  // The slot of the coming entry's name is asked for while its name is
  // shown, so that the lookup waits for one entry's bytes at most; with
  // the names the scan noted, the slot of the entry after the next and the
  // line of the next (whose slot was asked for one entry before) are asked
  // for too, so that the lookup finds both at hand.
  void look_ahead(const services::Text& name, long entry) override;
  // Runs once.
  void write_work_files() override;

 private:
  static constexpr CountTable::Entry kNoPass{};
  static constexpr int kLinesAhead = 12;
  static constexpr std::size_t kBatchBytes = 60 * 1024;

  Taken first_visit(Decider& decider, const LogEntry& entry);
  void hash_lines_ahead(const services::BufferedBytes& next);
  std::uint32_t key_hash(const services::BufferedBytes& next, std::string_view line, int position) const;
  void later_visit(Decider& decider, const LogEntry& entry);
  void change(CountTable::Entry entry, services::Number less_one);
  bool hold_if_exact(std::string_view line, int position, std::int64_t& count);
  std::int64_t& held_of(std::uint32_t at);
  bool held_count(CountTable::Entry entry, std::int64_t& count) const;
  void change_exact(CountTable::Entry entry, std::string_view name, std::int64_t less_one);
  char* put_line(CountTable::Entry e, char* out) const;
  void spill();
  void write_lines(int number, const services::Text& name, CountTable::Entry stop);
  void write_entries(int number, CountTable::Entry from, CountTable::Entry stop);

  ExactCounts& exact_;
  const Hints& hints_;
  std::size_t budget_;
  CountTable table_;
  services::Text batch_;  // room for the lines on their way to a file
  // The latest entry's changes with the states before them, undone for the
  // count file.
  std::vector<std::pair<CountTable::Entry, CountTable::State>> changed_;
  // The entries whose counts are held exactly, with their counts, and the
  // latest entry's changes of them with the counts before.
  std::vector<std::pair<std::uint32_t, std::int64_t>> held_;
  std::vector<std::pair<std::uint32_t, std::int64_t>> held_changed_;
  std::vector<CountTable::Entry> chain_;
  // The first pass's lines from the read position on whose keys were
  // hashed ahead, by where each begins in the count file's data.
  struct HashedAhead {
    std::uint64_t offset;
    std::uint32_t key_size;  // kNoKey: the line has no " ="
    std::uint32_t hash;
  };
  static constexpr std::uint32_t kNoKey = UINT32_MAX;
  static constexpr std::size_t kHashedAhead = 16;  // more than kLinesAhead + 1
  HashedAhead hashed_[kHashedAhead] = {};
  std::size_t hashed_first_ = 0;
  std::size_t hashed_count_ = 0;
  std::uint64_t peek_at_ = 0;                 // where the next line to hash ahead begins
  std::uint64_t peek_stalled_ = UINT64_MAX;   // the end of the buffer whose last line ran on past it
  services::Text line_;
  long entries_ = 0;
  CountTable::Entry in_pass_ = kNoPass;  // the line of the decision under way
  std::uint32_t ahead_ = 0;              // the hash of the name looked ahead for
  const char* ahead_name_ = nullptr;
  std::size_t ahead_size_ = 0;
  bool written_ = false;
};

}  // namespace tool::counts
