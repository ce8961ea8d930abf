// tool/count_store.h: where the log shrink finds an entry's count lines
// and writes them back changed: three stores, chosen by the size of the
// count file, that give the same bytes everywhere (tool/count_store.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "services/conversions.h"

namespace tool {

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

// Test seam: the count stores that have taken an entry, or the part of
// the first entry's pass that the table could not hold, so far.
inline constexpr int kFileStore = 1;
inline constexpr int kTableStore = 2;
inline constexpr int kJoinStore = 4;
int count_stores_used_for_test();
// Test seams: the sorting store's memory apart from the table's budget (0:
// the budget), so that a tiny count file can be worked through the sorting
// store with a log of millions of entries; and the file store for the
// entries up to `entry` (1-based), the table (or the sorting store) taking
// the later ones over from the work files it left.
void set_count_sort_memory_for_test(std::size_t bytes);
void set_file_store_through_for_test(long entry);

// The entry names the store notes for its look ahead (CountStore::
// note_entry_name): at most this many, 4 MiB of hashes.
inline constexpr std::size_t kNotedEntries = std::size_t{1} << 20;

// What the shrink knows while it reads the log.
struct Shrink {
  services::Number keep_limit = 1;
  services::Text separator;
  services::Number skip = 0;
  long entries = 0;             // marker lines handled
  std::uint64_t log_bytes = 0;  // of the log, as the name scan read it
  LogShrinkBreak test_break;
};

// The decision for the entry whose marker line is `marker` against one of
// its count lines, whose " =" stands at `position` (tool/log_shrink.cc):
// shown, the entry kept or dropped. Returns the count less one, which the
// count line is rewritten with.
services::Number decide(Shrink& s, std::string_view marker, const services::Text& count_line, int position);
// The same decision for a count line whose text after " =" is the plain
// digits of `count` (CountTable::plain_count): the same output, checks and
// result, without the line's text.
services::Number decide(Shrink& s, std::string_view marker, services::Number count);

// The same decision for a count held exactly (ExactCounts): the count shown
// and compared as the whole number it is. Returns the count less one.
std::int64_t decide_exact(Shrink& s, std::string_view marker, std::int64_t count);

// The counts of ten million and more, held exactly beside the count lines:
// their texts are rounded to seven digits ("1.234568E+07"), which read back
// as another count, and a Number could not count them down one by one. A
// count is held by the name it counts, and stands for the one count line
// whose key is that name and whose text after " =" is the count's own
// text (services::whole_number_text), as the name count and every decision
// write it; any other line, one that another name's " =" split (its text
// after " =" holds a " =" of its own) or one whose text was written by
// someone else, is read from its text. At most one count per ten million
// entries of the log.
class ExactCounts {
 public:
  void hold(std::string_view name, std::int64_t count);
  bool empty() const { return held_.empty(); }
  // The count of the count line of key `key` whose text after " =" is
  // `after`, if one is held for it.
  bool find(std::string_view key, std::string_view after, std::int64_t& count) const;

 private:
  struct Held {
    services::Text name;
    std::int64_t count;
    services::Text text;  // the count's own text
  };
  std::vector<Held> held_;
};

class FileCounts;
class TableCounts;
class JoinCounts;

class CountStore {
 public:
  CountStore();
  ~CountStore();
  CountStore(const CountStore&) = delete;
  CountStore& operator=(const CountStore&) = delete;

  // The count phase tells how many lines it wrote to the count file: a
  // hint for the table's size, which no result depends on.
  void expect_count_lines(std::uint64_t lines);
  // The count phase tells the exact count of a name whose count it wrote
  // rounded (ExactCounts), before the first entry.
  void hold_exact_count(std::string_view name, std::uint64_t count);
  // The name scan notes each entry's name in the order it meets them, for
  // the look ahead of the shrink's lookups: a hint only, which no lookup
  // relies on. At most kNotedEntries are noted; the entries after them are
  // looked ahead for one at a time.
  void note_entry_name(std::string_view name);
  // Finds the entry's count lines, has each decided, and keeps them changed.
  void visit(Shrink& s, std::string_view marker, const services::Text& name);
  // The entry whose name is `name`, the log's entry number `entry` (from
  // 0), comes next: what its lookup will need, and the lookups of the two
  // entries after it (by the names the scan noted), is asked for ahead.
  // Changes nothing; visit works the same without it.
  void look_ahead(const services::Text& name, long entry);
  // "KRENVATO.TMP" and "KRENVATO.ANZ" as the reference store would have
  // left them at this point; at the phase's end or in the ending.
  void write_work_files();

 private:
  ExactCounts exact_;  // first: the stores hold on to it
  std::unique_ptr<TableCounts> table_;
  std::unique_ptr<JoinCounts> join_;
  std::unique_ptr<FileCounts> file_;
  std::vector<std::uint32_t> noted_;  // hashes of the names the scan noted
  std::uint64_t expected_lines_ = 0;
};

}  // namespace tool
