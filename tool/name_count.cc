// tool/name_count.cc: the second phase: the sort of the name list and the
// count file.
//
// The name list of the first phase is completed on disk and sorted by msort
// through the command interpreter into "krenvato.tmp", where equal names
// stand next to each other. One pass over the sorted list then writes the
// count file "krenvato.anz": for every run of equal names one line, the
// name, " =" and the run's length as bare digits (" =1" for a run of one;
// ten million and more in exponent form, "1E+07").
//
// The sort is checked before its list is trusted: an interpreter or sort
// that ended with a non-zero status or by a signal (a missing msort, an
// unreadable input, a scratch file that could not be made) ends the run
// with code 5, and the interrupt key during the sort ends it as a break,
// both before the count file is opened. A sorted list that holds other than
// as many lines as the name list, or in which a name comes again after
// another name (an interpreter that exits 0 whatever happened, a copy in
// place of the sort), ends it with code 5 after the count file is written:
// either way the shrink never runs on a wrong count file, and the name
// list is left as it is. Whether a name comes again is plain while the
// runs' names rise in byte order, msort's order; a list in another order
// has its runs' names sorted once more to tell.
//
// Before the first name no run is open: a run of k empty names at the head
// of the list counts k like any other run. The count is exact; a run of ten
// million names and more is written rounded to seven digits ("1E+07",
// "1.234568E+07"), and its exact count is handed to the count store, which
// the shrink decides with.

#include "tool/name_count.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "msort/external_sort.h"
#include "msort/line_order.h"
#include "msort/line_sink.h"
#include "msort/sort_failure.h"
#include "services/command.h"
#include "services/console/console.h"
#include "services/conversions.h"
#include "services/ending.h"
#include "services/console/progress.h"
#include "services/text_files.h"
#include "tool/counts/count_store.h"
#include "tool/formats.h"
#include "tool/testing.h"

namespace tool {

using services::console::statement_check;

namespace {

using formats::kCountFileOut;
using formats::kSortedListFile;

// The end of a count line: " =" and the count as bare digits, the count's
// own text (append_own_whole_text), built in `suffix`, whose storage
// serves every line; " =1" for a run of one (and for the empty list, which
// has no run) is written as it stands.
std::string_view count_suffix(std::uint64_t count, services::Text& suffix) {
  if (count <= 1) return " =1";
  // The check that the count's text made here when it was a text of its
  // own: the run's checks stay the same, one for one.
  services::console::service_check(services::CallSite::current());
  suffix.assign(" =");
  services::append_own_whole_text(suffix, static_cast<std::int64_t>(count));
  return suffix;
}

// Runs of at least this many names are handed on exactly.
std::uint64_t exact_from = kRoundedCounts;

// The run that ends: its count line ended, a large count noted.
void end_run(CountPass& pass, std::string_view name, std::uint64_t count, services::Text& suffix) {
  services::write_line(kCountFileOut, count_suffix(count, suffix));
  if (count >= exact_from) pass.large.emplace_back(name, count);
}

// Sees the names of the runs in sorted order: a name sorted twice came as
// two runs.
class RepeatedName final : public msort::LineSink {
 public:
  void put(std::string_view name, std::uint64_t count) override {
    if (count > 1 || (any_ && name == previous_)) found = true;
    previous_.assign(name);
    any_ = true;
    if (++handled_ % 4096 == 0) statement_check();
  }
  bool found = false;

 private:
  services::Text previous_;
  bool any_ = false;
  unsigned handled_ = 0;
};

// What the names' sort may hold in memory.
constexpr std::uint64_t kRepeatSortMemory = 64u << 20;

// Whether the line is the open run's name. Neighbours in a sorted list of
// distinct names mostly differ near their ends (a number, an extension):
// names of eight bytes or more compare their last eight first, as a word.
bool same_name(std::string_view line, std::string_view name) {
  if (line.size() != name.size()) return false;
  if (line.size() >= 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, line.data() + line.size() - 8, 8);
    std::memcpy(&b, name.data() + name.size() - 8, 8);
    if (a != b) return false;
  }
  return line == name;
}

// Ends the run unless the sort ended well. The interpreter refuses a
// redirection through a link of another user, as the tool does: one
// planted while the command ran is reported as such, not as a failed sort.
void check_sort(services::CommandEnd end) {
  if (end == services::CommandEnd::interrupted) services::report_break();
  if (end == services::CommandEnd::failed) {
    services::refuse_foreign_link(formats::kOutputLogLower);
    services::refuse_foreign_link(formats::kSortedList);
    services::fatal_error(messages::code::kCommandFailed);
  }
}

}  // namespace

CountPass write_count_file() {
  services::open_input(kSortedListFile, formats::kSortedList);
  services::progress::begin(services::progress::Phase::count);
  services::open_output(kCountFileOut, formats::kCountFile);
  // The name of the open run is kept; each line is looked at in place.
  services::Text previous;
  services::Text suffix;
  std::uint64_t count = 0;  // no run open yet
  CountPass pass;
  while (services::at_end(kSortedListFile) == services::kNotAtEnd) {
    std::string_view name = services::read_line_view(kSortedListFile);
    ++pass.names;
    if (count > 0 && same_name(name, previous)) {
      ++count;
    } else {
      if (count > 0) {
        end_run(pass, previous, count, suffix);
        if (msort::compare_lines(previous, name) >= 0) pass.ascending = false;
      }
      ++pass.count_lines;
      services::write_text(kCountFileOut, name);
      previous.assign(name);
      count = 1;
    }
  }
  end_run(pass, previous, count, suffix);
  if (count == 0) ++pass.count_lines;  // the empty list's line
  services::close_all();
  return pass;
}

bool names_come_again() {
  RepeatedName repeated;
  try {
    msort::ExternalSort names(msort::SortSettings::for_memory_bound(kRepeatSortMemory, 1, services::scratch_directory()));
    services::open_input(kSortedListFile, formats::kSortedList);
    services::Text previous;
    bool open = false;
    while (services::at_end(kSortedListFile) == services::kNotAtEnd) {
      std::string_view name = services::read_line_view(kSortedListFile);
      if (open && same_name(name, previous)) continue;
      names.add(name);
      previous.assign(name);
      open = true;
    }
    services::close_file(kSortedListFile);
    names.finish(repeated);
  } catch (const msort::SortFailure& f) {
    services::scratch_failure(f.step == msort::Step::create_scratch ? services::ScratchStep::create
                              : f.step == msort::Step::read_scratch ? services::ScratchStep::read
                                                                     : services::ScratchStep::write,
                              f.error);
  } catch (const std::bad_alloc&) {
    services::scratch_failure(services::ScratchStep::memory, {});
  }
  return repeated.found;
}

std::uint64_t run_name_count(const services::WrittenLines* name_list, counts::CountStore* counts) {
  // The sort command cuts "krenvato.tmp" and this phase "krenvato.anz"
  // while the log is closed, where the check of open_output cannot see it:
  // a work file that is the log or the name list under another name (a
  // link) is refused now, while the first phase still holds both open.
  statement_check();
  services::refuse_if_open(formats::kSortedList);
  services::refuse_if_open(formats::kCountFile);
  services::close_all();
  std::uint64_t names = name_list ? services::count_lines(formats::kOutputLogLower, *name_list)
                                  : services::count_lines(formats::kOutputLogLower);
  services::progress::begin(services::progress::Phase::sort);
  check_sort(services::run_command(formats::kSortCommand, services::console::for_command()));
  CountPass pass = write_count_file();
  if (pass.names != names) services::fatal_error(messages::code::kCommandFailed);
  if (!pass.ascending && names_come_again()) services::fatal_error(messages::code::kCommandFailed);
  if (counts)
    for (const auto& [name, count] : pass.large) counts->hold_exact_count(name, count);
  return pass.count_lines;
}

}  // namespace tool

namespace tool::testing {

void set_exact_counts_from(std::uint64_t count) { exact_from = count; }

}  // namespace tool::testing
