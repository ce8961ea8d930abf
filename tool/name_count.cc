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
// as many lines as the name list (an interpreter that exits 0 whatever
// happened) ends it with code 5 after the count file is written: either way
// the shrink never runs on a wrong count file.
//
// Before the first name no run is open: a run of k empty names at the head
// of the list counts k like any other run. The count is a Number, so it
// stops growing at 2 to the power 24.

#include "tool/name_count.h"

#include <string_view>

#include "services/command.h"
#include "services/console/console.h"
#include "services/conversions.h"
#include "services/ending.h"
#include "services/console/progress.h"
#include "services/text_files.h"
#include "tool/formats.h"

namespace tool {

using services::console::statement_check;

namespace {

using formats::kCountFileOut;
using formats::kSortedListFile;

// The end of a count line: " =" and the count as bare digits.
services::Text count_suffix(services::Number count) {
  if (count > 1) return " =" + services::trim_left(services::number_text(count));
  return " =1";
}

// Ends the run unless the sort ended well.
void check_sort(services::CommandEnd end) {
  if (end == services::CommandEnd::interrupted) services::report_break();
  if (end == services::CommandEnd::failed) services::fatal_error(messages::code::kCommandFailed);
}

}  // namespace

void run_name_count(const services::WrittenLines* name_list) {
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
  check_sort(services::run_command(formats::kSortCommand));
  services::open_input(kSortedListFile, formats::kSortedList);
  services::progress::begin(services::progress::Phase::count);
  services::open_output(kCountFileOut, formats::kCountFile);
  // The name of the open run is kept; each line is looked at in place.
  services::Text previous;
  services::Number count = 0;  // no run open yet
  std::uint64_t lines = 0;
  while (services::at_end(kSortedListFile) == services::kNotAtEnd) {
    std::string_view name = services::read_line_view(kSortedListFile);
    ++lines;
    if (count > 0 && name == previous) {
      count = count + 1;
    } else {
      if (count > 0) services::write_line(kCountFileOut, count_suffix(count));
      services::write_text(kCountFileOut, name);
      previous.assign(name);
      count = 1;
    }
  }
  services::write_line(kCountFileOut, count_suffix(count));
  services::close_all();
  if (lines != names) services::fatal_error(messages::code::kCommandFailed);
}

}  // namespace tool
