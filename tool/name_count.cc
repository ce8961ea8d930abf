// tool/name_count.cc: the second phase: the sort of the name list and the
// count file.
//
// The name list of the first phase is completed on disk and sorted by msort
// through the command interpreter into "krenvato.tmp", where equal names
// stand next to each other. One pass over the sorted list then writes the
// count file "krenvato.anz": for every run of equal names one line, the
// name, " =" and the run's length as bare digits (" =1" for a run of one;
// ten million and more in exponent form, "1E+07"). The outcome of the sort
// is not examined: whatever "krenvato.tmp" holds is counted, and an empty
// list gives the single line " =1".
//
// Before the first name no run is open: a run of k empty names at the head
// of the list counts k like any other run. The count is a Number, so it
// stops growing at 2 to the power 24.

#include "tool/name_count.h"

#include <utility>

#include "services/command.h"
#include "services/console.h"
#include "services/progress.h"
#include "services/conversions.h"
#include "services/text_files.h"

namespace tool {

using services::console::statement_check;

namespace {

constexpr int kSortedList = 1;
constexpr int kCountFile = 2;

// The end of a count line: " =" and the count as bare digits.
services::Text count_suffix(services::Number count) {
  statement_check();
  if (count > 1) return " =" + services::trim_left(services::number_text(count));
  return " =1";
}

}  // namespace

void run_name_count() {
  // The sort command cuts "krenvato.tmp" and this phase "krenvato.anz"
  // while the log is closed, where the check of open_output cannot see it:
  // a work file that is the log or the name list under another name (a
  // link) is refused now, while the first phase still holds both open.
  statement_check();
  services::refuse_if_open("krenvato.tmp");
  statement_check();
  services::refuse_if_open("krenvato.anz");
  statement_check();
  services::close_all();
  statement_check();
  services::progress::begin(services::progress::Phase::sort);
  services::run_command("msort <krenvato.log >krenvato.tmp");
  statement_check();
  services::open_input(kSortedList, "krenvato.tmp");
  services::progress::begin(services::progress::Phase::count);
  statement_check();
  services::open_output(kCountFile, "krenvato.anz");
  statement_check();
  services::Text previous;
  services::Text name;
  services::Number count = 0;  // no run open yet
  statement_check();
  while (services::at_end(kSortedList) == services::kNotAtEnd) {
    statement_check();
    services::read_line_into(kSortedList, name);
    statement_check();
    if (count > 0 && name == previous) {
      statement_check();
      count = count + 1;
    } else {
      statement_check();
      if (count > 0) services::write_line(kCountFile, count_suffix(count));
      statement_check();
      services::write_text(kCountFile, name);
      statement_check();
      count = 1;
    }
    statement_check();
    std::swap(previous, name);  // name is read anew; only previous matters
    statement_check();
  }
  statement_check();
  services::write_line(kCountFile, count_suffix(count));
  statement_check();
  services::close_all();
}

}  // namespace tool
