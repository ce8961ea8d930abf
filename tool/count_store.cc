// tool/count_store.cc: the three count stores of the log shrink.
//
// They serve the lookup of an entry's count lines and produce the same
// bytes everywhere, on the console and in all four files, also when the
// run ends early:
// - FileCounts, the reference: before every entry "KRENVATO.ANZ" is made a
//   byte copy of the updated counts "KRENVATO.TMP" (from the second entry
//   on), read through once and written out again as "KRENVATO.TMP" with the
//   entry's count lines changed. Constant memory; work grows with entries
//   times names.
// - TableCounts: the first entry's pass reads the count file into a table
//   indexed by key, line by line as FileCounts reads it; later entries look
//   their count lines up. The two work files are written once, at the
//   phase's end or in the ending, in the states FileCounts would have left
//   at that point: "KRENVATO.TMP" holds the updated counts as far as the
//   current pass had come, "KRENVATO.ANZ" the counts before the latest
//   entry. When the table outgrows the memory budget during that first
//   pass, its lines are written to "KRENVATO.TMP" and FileCounts finishes
//   the pass.
// - JoinCounts then takes the later entries: at the second entry the
//   updated counts and a look ahead through the log go into a join by
//   sorting (tool/count_join.h), which works out every decision ahead in
//   bounded memory; the second read of the log then meets them in entry
//   order and makes each with the same steps as the other two (decide()),
//   so a count that cannot be read is reported at the same decision. The
//   work files are written once, as the table writes them.
// A count of ten million and more is written rounded to seven digits and
// cannot be read back from its text: the name count hands such counts on
// exactly (ExactCounts), and each store decides with the exact count where
// a count line holds the text written from it, the file store from the
// held count beside the file, the table from the count beside its entry,
// the sorting store from the count in its records, and writes the line's
// new text from the count less one. Every other count is read from its
// text as before.


#include "tool/count_store.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msort/sort_failure.h"
#include "services/console/console.h"
#include "services/conversions.h"
#include "services/ending.h"
#include "services/text_files.h"
#include "tool/count_index.h"
#include "tool/count_join.h"
#include "tool/formats.h"

namespace tool {
namespace {

using services::Number;
using services::Text;
using services::console::statement_check;

constexpr int kCounts = formats::kCountsFile;
constexpr int kUpdatedCounts = formats::kUpdatedCountsFile;

std::size_t table_budget = kCountTableBudget;
std::size_t sort_memory_for_test = 0;  // 0: the table's budget
long file_store_through_for_test = 0;
int stores_used = 0;

// Where the count line's " =" stands (1-based), 0 when it has none.
int separator_position(const Text& count_line) { return formats::count_separator_position(count_line); }

bool key_equals(std::string_view count_line, int position, const Text& name) {
  return count_line.substr(0, static_cast<std::size_t>(position - 1)) == name;
}

// The count line rewritten after a decision: the same key and " =",
// followed by the count less one as bare digits.
Text rewritten(const Text& count_line, int position, Number less_one) {
  return services::concat(services::left_part(count_line, static_cast<Number>(position + 1)),
                          services::trim_left(services::number_text(less_one)));
}

// The count line rewritten after a decision on a count held exactly.
Text rewritten_exact(const Text& count_line, int position, std::int64_t less_one) {
  return services::concat(services::left_part(count_line, static_cast<Number>(position + 1)),
                          services::trim_left(services::whole_number_text(less_one)));
}

// The text after a count line's " =" at `position`.
std::string_view after_separator(std::string_view count_line, int position) {
  return count_line.substr(static_cast<std::size_t>(position) + 1);
}

// Closes the previous entry's count files and opens them for this entry's
// pass: the counts as input, the updated counts as output.
void open_pass() {
  services::close_file(kCounts);
  services::close_file(kUpdatedCounts);
}

void open_pass_files() {
  services::open_input(kCounts, formats::kCountFileUpper);
  services::open_output(kUpdatedCounts, formats::kSortedListUpper);
}

}  // namespace

// The reference store: the count file streamed through once per entry.
class FileCounts {
 public:
  FileCounts(bool started, ExactCounts& exact) : started_(started), exact_(exact) {}

  void visit(Shrink& s, std::string_view marker, const Text& name) {
    open_pass();
    if (started_) services::copy_file(formats::kSortedList, formats::kCountFile);
    started_ = true;
    open_pass_files();
    do pass_line(s, marker, name);
    while (more_lines());
  }

  // Finishes a pass that another store began: the lines after the current.
  void finish_pass(Shrink& s, std::string_view marker, const Text& name) {
    while (more_lines()) pass_line(s, marker, name);
  }

  // One count line of the pass, read and its " =" found.
  void take_line(Shrink& s, std::string_view marker, const Text& name, const Text& line, int position) {
    if (position <= 0) return;  // not a count line: dropped
    std::int64_t count = 0;
    if (!key_equals(line, position, name)) {
      services::write_line(kUpdatedCounts, line);
    } else if (!exact_.empty() && exact_.find(name, after_separator(line, position), count)) {
      std::int64_t less_one = decide_exact(s, marker, count);
      exact_.hold(name, less_one);
      services::write_line(kUpdatedCounts, rewritten_exact(line, position, less_one));
    } else {
      services::write_line(kUpdatedCounts, rewritten(line, position, decide(s, marker, line, position)));
    }
  }

 private:
  bool more_lines() {
    return services::at_end(kCounts) != services::kAtEnd;
  }

  void pass_line(Shrink& s, std::string_view marker, const Text& name) {
    services::read_line_into(kCounts, line_);
    int position = separator_position(line_);
    take_line(s, marker, name, line_, position);
  }

  bool started_;
  ExactCounts& exact_;
  Text line_;
};

// The memory store.
class TableCounts {
 public:
  explicit TableCounts(ExactCounts& exact) : exact_(exact) {}

  // The first entry's pass, reading the count file into the table. Returns
  // false when a count line would have taken the table over the budget: the
  // pass was then finished by `fallback`, from that line on, and `fallback`
  // takes the later entries.
  // `expected_lines`, the count lines the count file is expected to hold
  // (0 when not known), sizes the table's slots up front.
  bool first_visit(Shrink& s, std::string_view marker, const Text& name, FileCounts& fallback,
                   std::uint64_t expected_lines) {
    open_pass();
    open_pass_files();
    entries_ = 1;
    table_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_lines, CountTable::kNone)), table_budget);
    // The slots of the lines a few ahead are asked for from a look ahead
    // through the same file, so that a line's slot is at hand when the
    // line is added: a hint only, which no line relies on.
    services::LineScan ahead(formats::kCountFileUpper);
    for (int i = 0; i < kLinesAhead; ++i) prefetch_slot_of(ahead);
    do {
      prefetch_slot_of(ahead);
      // Each line is looked at in place; only the line of a decision and
      // the one the table could not hold become texts of their own.
      std::string_view line = services::read_line_view(kCounts);
      int position = formats::count_separator_position(line);
      // Taking a line into the table stands for the file store's writing
      // it to the updated counts, which the ending's work files show.
      statement_check();
      if (position > 0) {
        CountTable::Line index = table_.add(line, static_cast<std::size_t>(position), table_budget);
        if (index == CountTable::kNone) {
          line_.assign(line);
          spill();
          fallback.take_line(s, marker, name, line_, position);
          fallback.finish_pass(s, marker, name);
          return false;
        }
        std::int64_t count = 0;
        bool exact = !exact_.empty() && hold_if_exact(line, position, count);
        if (key_equals(line, position, name)) {
          in_pass_ = table_.last_added();
          if (exact) {
            change_exact(in_pass_, name, decide_exact(s, marker, count));
          } else {
            line_.assign(line);
            change(in_pass_, decide(s, marker, line_, position));
          }
          in_pass_ = kNoPass;
        }
      }
    } while (services::at_end(kCounts) != services::kAtEnd);
    services::close_file(kCounts);
    return true;
  }

  static constexpr int kLinesAhead = 12;

  // The slot of the next count line of the look ahead, if it has one.
  void prefetch_slot_of(services::LineScan& ahead) {
    std::string_view line;
    if (!ahead.next(line)) return;
    int position = formats::count_separator_position(line);
    if (position > 0) table_.prefetch(CountTable::hash(line.substr(0, static_cast<std::size_t>(position - 1))));
  }

  // The slot of the coming entry's name is asked for while its name is
  // shown, so that the lookup waits for one entry's bytes at most; with
  // the names the scan noted, the slot of the entry after the next and the
  // line of the next (whose slot was asked for one entry before) are asked
  // for too, so that the lookup finds both at hand.
  void look_ahead(const Text& name, std::size_t entry, const std::vector<std::uint32_t>& noted) {
    ahead_ = CountTable::hash(name);
    ahead_name_ = name.data();
    ahead_size_ = name.size();
    if (entry + 2 < noted.size()) table_.prefetch(noted[entry + 2]);
    if (entry + 1 < noted.size()) table_.prefetch_line(noted[entry + 1]);
    if (entry >= noted.size()) table_.prefetch(ahead_);
  }

  void visit(Shrink& s, std::string_view marker, const Text& name) {
    statement_check();  // the entry counted, the changes of the last one dropped
    ++entries_;
    changed_.clear();
    held_changed_.clear();
    if (entries_ == 2) reserve_counts_file();
    bool ahead = ahead_name_ == name.data() && ahead_size_ == name.size();
    ahead_name_ = nullptr;
    table_.entries_with_key(name, ahead ? ahead_ : CountTable::hash(name), chain_);
    for (CountTable::Entry entry : chain_) {
      in_pass_ = entry;
      std::int64_t exact = 0;
      if (!held_.empty() && held_count(entry, exact)) {
        change_exact(entry, name, decide_exact(s, marker, exact));
        continue;
      }
      // A count held as plain digits is decided on as the number it is; any
      // other count line is read from its text.
      Number count = 0;
      if (table_.plain_count(entry, count)) {
        change(entry, decide(s, marker, count));
        continue;
      }
      table_.text(entry, line_);
      change(entry, decide(s, marker, line_, static_cast<int>(name.size()) + 1));
    }
    in_pass_ = kNoPass;
  }

  // Writes "KRENVATO.TMP" and "KRENVATO.ANZ" as the file store would have
  // left them at this point. Runs once.
  void write_work_files() {
    services::console::Step whole;  // no break between the lines of the files
    if (written_ || entries_ == 0) return;
    written_ = true;
    write_lines(kUpdatedCounts, formats::kSortedListUpper, in_pass_);
    if (entries_ < 2) return;  // the count file is still the count phase's
    for (const auto& [entry, state] : changed_) table_.restore(entry, state);
    for (const auto& [at, count] : held_changed_) held_of(at) = count;
    write_lines(kCounts, formats::kCountFileUpper, kNoPass);
  }

 private:
  static constexpr CountTable::Entry kNoPass{};

  void change(CountTable::Entry entry, Number less_one) {
    changed_.emplace_back(entry, table_.state(entry));
    table_.set_count(entry, less_one);
  }

  // A count held exactly: the table's lines hold it beside their entries
  // (held_), the text rebuilt from it where a file needs the line.
  // Whether the line just added is one whose count is held; it is then
  // held for its entry too.
  bool hold_if_exact(std::string_view line, int position, std::int64_t& count) {
    std::string_view key = line.substr(0, static_cast<std::size_t>(position - 1));
    if (!exact_.find(key, after_separator(line, position), count)) return false;
    held_.emplace_back(table_.last_added().at, count);
    return true;
  }

  std::int64_t& held_of(std::uint32_t at) {
    return std::find_if(held_.begin(), held_.end(), [at](const auto& h) { return h.first == at; })->second;
  }

  bool held_count(CountTable::Entry entry, std::int64_t& count) const {
    for (const auto& [at, held] : held_)
      if (at == entry.at) {
        count = held;
        return true;
      }
    return false;
  }

  void change_exact(CountTable::Entry entry, std::string_view name, std::int64_t less_one) {
    std::int64_t& held = held_of(entry.at);
    held_changed_.emplace_back(entry.at, held);
    held = less_one;
    exact_.hold(name, less_one);
  }

  // The entry's line at `out`, as CountTable::put_text writes it.
  char* put_line(CountTable::Entry e, char* out) const {
    std::int64_t count = 0;
    if (held_.empty() || !held_count(e, count)) return table_.put_text(e, out);
    std::string_view key = table_.key(e);
    out = std::copy(key.begin(), key.end(), out);
    out = std::copy(formats::kCountSeparator.begin(), formats::kCountSeparator.end(), out);
    return services::put_own_whole_text(count, out);
  }

  // Hands the first pass over to the file store: the lines passed so far
  // go to the updated counts, and the table is dropped.
  void spill() {
    services::console::Step spill;
    write_entries(kUpdatedCounts, table_.first(), kNoPass);
    table_.clear();
    changed_ = {};
    held_ = {};
    held_changed_ = {};
    entries_ = 0;
  }

  // The second entry is where the file store first replaces the count file:
  // a count file that cannot be written fails there, as it would.
  void reserve_counts_file() {
    services::open_output(kCounts, formats::kCountFileUpper);
  }

  // The lines before the entry `stop` (all of them for kNoPass).
  void write_lines(int number, const Text& name, CountTable::Entry stop) {
    services::close_file(number);
    services::open_output(number, name);
    write_entries(number, table_.first(), stop);
    services::close_file(number);
  }

  // The lines of the entries from `from` to before `stop`, each with its
  // line end as write_line ends it, handed to the file a batch of lines at
  // a time: the same bytes in the same blocks, so a full medium is met at
  // the same block. Only inside a Step, where no check falls between two
  // lines.
  void write_entries(int number, CountTable::Entry from, CountTable::Entry stop) {
    if (batch_.empty()) batch_.resize(kBatchBytes + CountTable::kLongestText + formats::kLineEnd.size());
    char* start = batch_.data();
    char* at = start;
    for (CountTable::Entry e = from; e != kNoPass && e != stop; e = table_.next(e)) {
      at = put_line(e, at);
      at = std::copy(formats::kLineEnd.begin(), formats::kLineEnd.end(), at);
      if (static_cast<std::size_t>(at - start) >= kBatchBytes) {
        services::write_text(number, std::string_view(start, static_cast<std::size_t>(at - start)));
        at = start;
      }
    }
    if (at != start) services::write_text(number, std::string_view(start, static_cast<std::size_t>(at - start)));
  }

  static constexpr std::size_t kBatchBytes = 60 * 1024;

  CountTable table_;
  Text batch_;  // room for the lines on their way to a file
  // The latest entry's changes with the states before them, undone for the
  // count file.
  std::vector<std::pair<CountTable::Entry, CountTable::State>> changed_;
  ExactCounts& exact_;
  // The entries whose counts are held exactly, with their counts, and the
  // latest entry's changes of them with the counts before.
  std::vector<std::pair<std::uint32_t, std::int64_t>> held_;
  std::vector<std::pair<std::uint32_t, std::int64_t>> held_changed_;
  std::vector<CountTable::Entry> chain_;
  Text line_;
  long entries_ = 0;
  CountTable::Entry in_pass_ = kNoPass;  // the line of the decision under way
  std::uint32_t ahead_ = 0;              // the hash of the name looked ahead for
  const char* ahead_name_ = nullptr;
  std::size_t ahead_size_ = 0;
  bool written_ = false;
};

// The sorting store, for a count file beyond the table's budget: from the
// second entry on, every decision is worked out ahead (tool/count_join.h)
// and met in the second read of the log. The two work files are written
// once, as the table writes them, at the phase's end or in the ending.
class JoinCounts {
 public:
  explicit JoinCounts(ExactCounts& exact) : exact_(exact) {}

  // Visits the entry; false, with the work files written as they stand
  // before it, when the log now has more entries than were worked out: the
  // file store then takes this one and every later one.
  bool visit(Shrink& s, std::string_view marker, const Text& name) {
    statement_check();
    if (!join_) build(s);
    auto entry = static_cast<std::uint64_t>(s.entries);
    if (entry > join_->last_entry()) {
      write_work_files();
      return false;
    }
    visited_ = entry;
    applied_through_ = 0;
    if (entry == 2) reserve_counts_file();
    guarded([&] {
      for (const CountJoin::Visit* v = join_->visit(); v != nullptr && v->entry <= entry; v = join_->visit()) {
        if (v->entry == entry && v->exact) {
          in_pass_ = v->line;
          std::int64_t less_one = decide_exact(s, marker, v->count);
          exact_.hold(name, less_one);
          applied_through_ = v->line + 1;
        } else if (v->entry == entry) {
          line_.assign(name);
          line_ += formats::kCountSeparator;
          line_ += v->after;
          in_pass_ = v->line;
          decide(s, marker, line_, static_cast<int>(name.size()) + 1);
          applied_through_ = v->line + 1;
        }
        join_->advance();
      }
    });
    in_pass_ = kNoPass;
    applied_through_ = kAll;
    return true;
  }

  // Writes "KRENVATO.TMP" and "KRENVATO.ANZ" as the file store would have
  // left them at this point. Runs once.
  void write_work_files() {
    services::console::Step whole;  // no break between the lines of the files
    if (written_ || visited_ == 0) return;
    written_ = true;
    std::uint64_t written = in_pass_;
    guarded([&] {
      services::close_file(kUpdatedCounts);
      services::open_output(kUpdatedCounts, formats::kSortedListUpper);
      join_->for_each_line(visited_, [&](std::uint64_t line, const Text& before, const Text& after) {
        if (line < written) services::write_line(kUpdatedCounts, line < applied_through_ ? after : before);
      });
      services::close_file(kUpdatedCounts);
      services::close_file(kCounts);
      services::open_output(kCounts, formats::kCountFileUpper);
      join_->for_each_line(visited_, [&](std::uint64_t, const Text& before, const Text&) {
        services::write_line(kCounts, before);
      });
      services::close_file(kCounts);
    });
  }

 private:
  static constexpr std::uint64_t kNoPass = UINT64_MAX;
  static constexpr std::uint64_t kAll = UINT64_MAX;

  // The sort's failures, reported with the codes of the file service.
  template <class Work>
  static void guarded(Work work) {
    try {
      work();
    } catch (const msort::SortFailure& f) {
      services::scratch_failure(scratch_step(f.step), f.error);
    } catch (const std::bad_alloc&) {
      services::scratch_failure(services::ScratchStep::memory, 0);
    }
  }

  static services::ScratchStep scratch_step(msort::Step step) {
    switch (step) {
      case msort::Step::create_scratch: return services::ScratchStep::create;
      case msort::Step::read_scratch: return services::ScratchStep::read;
      default: return services::ScratchStep::write;
    }
  }

  // The counts after the first entry, from the updated count file, and the
  // names of the later entries, from a look ahead through the log, go into
  // the join. Neither work file is open for output meanwhile, so whatever
  // ends the run here leaves both as they stand before the second entry.
  void build(const Shrink& s) {
    services::close_file(kCounts);
    services::close_file(kUpdatedCounts);
    if (s.test_break.while_sorting && s.test_break.entry == s.entries)
      services::console::post_request(services::console::kBreakRequest);
    guarded([&] {
      std::size_t memory = sort_memory_for_test != 0 ? sort_memory_for_test : table_budget;
      join_ = std::make_unique<CountJoin>(memory, services::scratch_directory(), [] { statement_check(); });
      services::open_input(kUpdatedCounts, formats::kSortedListUpper);
      while (services::at_end(kUpdatedCounts) != services::kAtEnd) {
        services::read_line_into(kUpdatedCounts, line_);
        int position = separator_position(line_);
        if (position <= 0) continue;
        std::int64_t count = 0;
        std::string_view key = std::string_view(line_).substr(0, static_cast<std::size_t>(position - 1));
        bool exact = !exact_.empty() && exact_.find(key, after_separator(line_, position), count);
        join_->add_count_line(line_, static_cast<std::size_t>(position), exact ? &count : nullptr);
      }
      services::close_file(kUpdatedCounts);
      add_later_entries(s.log_bytes);
      join_->finish();
    });
  }

  // The entries from the second on, numbered as the shrink's read of the
  // log numbers them.
  void add_later_entries(std::uint64_t log_bytes) {
    services::LineScan log(formats::kInputLog, log_bytes);
    std::string_view line;
    if (!log.next(line)) return;
    Text separator(line);
    std::uint64_t entry = 0;
    unsigned lines = 0;
    while (log.next(line)) {
      if (++lines % 4096 == 0) statement_check();
      if (formats::is_separator(line, separator) || !formats::is_marker(line)) continue;
      if (++entry < 2) continue;
      join_->add_entry(entry, line.substr(std::min(line.size(), formats::kMarkerPrefix.size())));
    }
  }

  // The second entry is where the file store first replaces the count file:
  // a count file that cannot be written fails there, as it would.
  void reserve_counts_file() {
    services::open_output(kCounts, formats::kCountFileUpper);
  }

  ExactCounts& exact_;
  std::unique_ptr<CountJoin> join_;
  Text line_;
  std::uint64_t visited_ = 0;             // the latest entry visited
  std::uint64_t in_pass_ = kNoPass;       // the count line of the decision under way
  std::uint64_t applied_through_ = kAll;  // the latest entry's decisions are made below this line
  bool written_ = false;
};

CountStore::CountStore() = default;
CountStore::~CountStore() = default;

// The table until it proves too large, then the sorting store; the file
// store alone with a budget of 0.
void CountStore::visit(Shrink& s, std::string_view marker, const Text& name) {
  if (table_ && s.entries > 1) return table_->visit(s, marker, name);
  if (join_) {
    stores_used |= kJoinStore;
    if (join_->visit(s, marker, name)) return;
    join_.reset();
    file_ = std::make_unique<FileCounts>(true, exact_);
  }
  if (!file_ && (table_budget == 0 || s.entries <= file_store_through_for_test))
    file_ = std::make_unique<FileCounts>(false, exact_);
  if (file_ && table_budget != 0 && s.entries == file_store_through_for_test + 1) {
    // The table takes over from the file store: the count file becomes the
    // updated counts, as the file store's next pass would make it.
    file_.reset();
    services::close_file(formats::kCountsFile);
    services::close_file(formats::kUpdatedCountsFile);
    services::copy_file(formats::kSortedList, formats::kCountFile);
  }
  if (file_) {
    stores_used |= kFileStore;
    return file_->visit(s, marker, name);
  }
  stores_used |= kTableStore;
  table_ = std::make_unique<TableCounts>(exact_);
  FileCounts first_pass(true, exact_);
  if (!table_->first_visit(s, marker, name, first_pass, expected_lines_)) {
    stores_used |= kFileStore;
    table_.reset();
    join_ = std::make_unique<JoinCounts>(exact_);
  }
}

void CountStore::expect_count_lines(std::uint64_t lines) { expected_lines_ = lines; }

void CountStore::hold_exact_count(std::string_view name, std::uint64_t count) {
  exact_.hold(name, static_cast<std::int64_t>(count));
}

void ExactCounts::hold(std::string_view name, std::int64_t count) {
  auto held = std::find_if(held_.begin(), held_.end(), [name](const Held& h) { return h.name == name; });
  if (held == held_.end()) held = held_.insert(held_.end(), Held{Text(name), 0, Text()});
  held->count = count;
  held->text.clear();
  services::append_own_whole_text(held->text, count);
}

bool ExactCounts::find(std::string_view key, std::string_view after, std::int64_t& count) const {
  for (const Held& h : held_)
    if (h.name == key && h.text == after) {
      count = h.count;
      return true;
    }
  return false;
}

void CountStore::note_entry_name(std::string_view name) {
  // Reserved whole at the first name: backed by the system only as far as
  // it is filled.
  if (noted_.capacity() == 0) noted_.reserve(kNotedEntries);
  if (noted_.size() < kNotedEntries) noted_.push_back(CountTable::hash(name));
}

void CountStore::look_ahead(const Text& name, long entry) {
  if (table_) table_->look_ahead(name, static_cast<std::size_t>(entry), noted_);
}

void CountStore::write_work_files() {
  if (table_) table_->write_work_files();
  if (join_) join_->write_work_files();
}

void set_count_table_budget(std::size_t bytes) { table_budget = bytes; }
void set_count_sort_memory_for_test(std::size_t bytes) { sort_memory_for_test = bytes; }
void set_file_store_through_for_test(long entry) { file_store_through_for_test = entry; }
int count_stores_used_for_test() { return stores_used; }

}  // namespace tool
