// tool/counts/sorting_store.cc: the sorting store's join, its visits and
// its work files.

#include "tool/counts/sorting_store.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "msort/sort_failure.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "services/text_files.h"
#include "tool/counts/count_lines.h"
#include "tool/formats.h"

namespace tool::counts {
namespace {

using services::Text;
using services::console::statement_check;

services::ScratchStep scratch_step(msort::Step step) {
  switch (step) {
    case msort::Step::create_scratch: return services::ScratchStep::create;
    case msort::Step::read_scratch: return services::ScratchStep::read;
    default: return services::ScratchStep::write;
  }
}

// The sort's failures, reported with the codes of the file service.
template <class Work>
void guarded(Work work) {
  try {
    work();
  } catch (const msort::SortFailure& f) {
    services::scratch_failure(scratch_step(f.step), f.error);
  } catch (const std::bad_alloc&) {
    services::scratch_failure(services::ScratchStep::memory, {});
  }
}

}  // namespace

Taken SortingStore::visit(Decider& decider, const LogEntry& entry) {
  statement_check();
  if (!join_) build(entry.number);
  auto number = static_cast<std::uint64_t>(entry.number);
  if (number > join_->last_entry()) {
    write_work_files();
    return Taken::no;
  }
  visited_ = number;
  applied_through_ = 0;
  if (number == 2) reserve_counts_file();
  guarded([&] {
    for (const CountJoin::Visit* v = join_->visit(); v != nullptr && v->entry <= number; v = join_->visit()) {
      if (v->entry == number && v->exact) {
        in_pass_ = v->line;
        std::int64_t less_one = decider.decide_exact(entry.marker, v->count);
        exact_.hold(entry.name, less_one);
        applied_through_ = v->line + 1;
      } else if (v->entry == number) {
        line_.assign(entry.name);
        line_ += formats::kCountSeparator;
        line_ += v->after;
        in_pass_ = v->line;
        decider.decide(entry.marker, line_, static_cast<int>(entry.name.size()) + 1);
        applied_through_ = v->line + 1;
      }
      join_->advance();
    }
  });
  in_pass_ = kNoPass;
  applied_through_ = kAll;
  return Taken::yes;
}

void SortingStore::write_work_files() {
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

// The counts after the first entry, from the updated count file, and the
// names of the later entries, from a look ahead through the log, go into
// the join. Neither work file is open for output meanwhile, so whatever
// ends the run here leaves both as they stand before the second entry.
void SortingStore::build(long entry) {
  close_pass_files();
  if (settings_.break_while_sorting != 0 && settings_.break_while_sorting == entry)
    services::console::post_request(services::console::kBreakRequest);
  guarded([&] {
    join_ = std::make_unique<CountJoin>(settings_.memory, services::scratch_directory(), [] { statement_check(); });
    services::open_input(kUpdatedCounts, formats::kSortedListUpper);
    while (services::at_end(kUpdatedCounts) != services::kAtEnd) {
      services::read_line_into(kUpdatedCounts, line_);
      int position = formats::count_separator_position(line_);
      if (position <= 0) continue;
      std::int64_t count = 0;
      std::string_view key = std::string_view(line_).substr(0, static_cast<std::size_t>(position - 1));
      bool exact = !exact_.empty() && exact_.find(key, after_separator(line_, position), count);
      join_->add_count_line(line_, static_cast<std::size_t>(position), exact ? &count : nullptr);
    }
    services::close_file(kUpdatedCounts);
    add_later_entries();
    join_->finish();
  });
}

// The entries from the second on, numbered as the shrink's read of the
// log numbers them.
void SortingStore::add_later_entries() {
  services::LineScan log(formats::kInputLog, settings_.log_bytes);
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

}  // namespace tool::counts
