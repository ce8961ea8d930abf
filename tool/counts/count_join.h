// tool/counts/count_join.h: every decision of the log shrink worked out
// ahead, by sorting, for a count file too large for the count table: the
// sorting store's engine (tool/counts/sorting_store.h).
//
// The decisions of an entry depend only on its name's count lines and on how
// many earlier entries met each of them. So the count lines (numbered in
// file order) and the entries (numbered in log order) are sorted together
// by key, lines before entries and each in its order; one pass over that
// then sees, for every count line, the entries that meet it in log order,
// and works out the count text each of them meets, with the reading and the
// single-precision step of a decision (or, for a count held exactly, the
// whole number's). Two more sorts put the results in
// the orders they are needed in:
// - in entry order, for the second read of the log: the count line and its
//   text after " =" that every decision meets (visits());
// - in file order, for the work files at any point of the phase: every
//   count line with the text it holds after each entry that met it
//   (for_each_line()).
// A count text that a decision cannot read (the reading or the storing
// would end the run with 6 or 13) ends that count line's results: the run
// ends at that decision, where it is read again, and reported.
//
// The sorts are msort's (msort/external_sort.h), within the memory given:
// runs go to nameless scratch files in the scratch directory, gone however
// the process ends. Failures throw msort::SortFailure, or std::bad_alloc.
// Records are bytes: a key has no NUL byte (no line read holds one), so a
// NUL ends it, and numbers are written big-endian so that byte order is
// number order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/text.h"

namespace msort {
class ExternalSort;
class ScratchFile;
class RunCursor;
struct SortSettings;
}  // namespace msort

namespace tool::counts {

class CountJoin {
 public:
  // memory: what the sorts hold at once, at most (raised to their least
  // working sizes). check: called now and then while the work goes on.
  CountJoin(std::size_t memory, std::string scratch_directory, void (*check)());
  ~CountJoin();
  CountJoin(const CountJoin&) = delete;
  CountJoin& operator=(const CountJoin&) = delete;

  // The count lines in file order: `line` with its first " =" at 1-based
  // `position`; `exact`, where not null, the count the line's text stands
  // for, held exactly (ExactCounts): the decisions count it down as the
  // whole number it is and write its text from it.
  void add_count_line(std::string_view line, std::size_t position, const std::int64_t* exact = nullptr);
  // The entries whose decisions are to be worked out, in log order, with
  // their numbers (rising).
  void add_entry(std::uint64_t entry, std::string_view name);
  // Works every decision out. Once, after the adds.
  void finish();

  // The decisions in entry order, and in file order within an entry.
  struct Visit {
    std::uint64_t entry = 0;
    std::uint64_t line = 0;      // the count line's number
    std::string_view after;      // its text after " =" before the decision
    bool exact = false;          // the line's count is held exactly:
    std::int64_t count = 0;      // this count, which `after` is the text of
  };
  // The next decision, or nullptr when there are no more; valid until
  // advance().
  const Visit* visit();
  void advance();
  // The highest entry number added.
  std::uint64_t last_entry() const { return last_entry_; }

  // Every count line in file order, with its text after entries up to
  // `entry` - 1 and up to `entry`: out(number, text before, text after).
  void for_each_line(std::uint64_t entry,
                     const std::function<void(std::uint64_t, const services::Text&, const services::Text&)>& out);

 private:
  class Joiner;
  void load_visit();

  std::size_t memory_;
  std::string directory_;
  void (*check_)();
  std::unique_ptr<msort::ExternalSort> by_key_;
  std::unique_ptr<msort::ExternalSort> by_entry_;
  std::unique_ptr<msort::ExternalSort> by_line_;
  // The sorted results, each one run in a scratch file of its own.
  std::unique_ptr<msort::ScratchFile> entry_order_;
  std::unique_ptr<msort::ScratchFile> line_order_;
  std::uint64_t entry_order_end_ = 0;
  std::uint64_t line_order_end_ = 0;
  std::unique_ptr<msort::RunCursor> visits_;
  Visit visit_;
  std::uint64_t visit_count_left_ = 0;  // equal records the cursor joined
  bool visit_loaded_ = false;
  std::uint64_t last_entry_ = 0;
  std::uint64_t line_count_ = 0;
  std::string record_;
};

}  // namespace tool::counts
