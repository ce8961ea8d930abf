// tool/testing.h: the tool's seams for the tests and the test build of the
// tool (tests/support/krenvato_budget.cc), apart from the product's own
// headers. Each is defined beside what it changes: the count stores' in
// tool/counts/count_store.cc, the shrink's break in tool/log_shrink.cc, the
// exact counts' in tool/name_count.cc. Set before a run; none is reachable
// from outside the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tool::testing {

// The memory budget of the count stores (counts::kCountTableBudget unless
// set). 0 streams the count file through once per entry from the first
// entry on, in constant memory: the file store alone, the reference the
// other two are checked against; a budget below the count file's needs
// makes the sorting store take the entries from the second on.
void set_count_budget(std::size_t bytes);
// The sorting store's memory apart from the budget (0: the budget), so that
// a tiny count file can be worked through the sorting store with a log of
// millions of entries.
void set_sort_memory(std::size_t bytes);
// The file store takes the entries up to `entry` (1-based), the table (or
// the sorting store) the later ones, from the work files it left.
void set_file_store_through(long entry);

// The count stores that have taken an entry, or the part of the first
// entry's pass that the table could not hold, so far.
inline constexpr int kFileStore = 1;
inline constexpr int kTableStore = 2;
inline constexpr int kSortingStore = 4;
int count_stores_used();

// A break request posted when the given entry (1-based) is reached, right
// after its name is shown, or inside its first decision, right after
// "gefunden, hat", or (while_sorting) while the sorting store works the
// decisions out ahead, which it does at that entry if at all. Entry 0 never
// matches.
struct ShrinkBreak {
  long entry = 0;
  bool in_decision = false;
  bool while_sorting = false;
};
// The shrink's part and the sorting store's part of it.
void break_shrink_at_entry(long entry, bool in_decision);
void break_while_sorting_at(long entry);
inline void break_shrink_at(ShrinkBreak where) {
  break_shrink_at_entry(where.while_sorting ? 0 : where.entry, where.in_decision);
  break_while_sorting_at(where.while_sorting ? where.entry : 0);
}

// The runs of at least `count` names are handed on exactly, not only those
// of kRoundedCounts (tool/name_count.h): below that their texts tell the
// same counts, and every store must decide with either the same way.
void set_exact_counts_from(std::uint64_t count);

}  // namespace tool::testing
