// tool/name_scan.cc: the first phase: every entry name of the input log to
// the name list and the console.
//
// Reads "PUSALIDE.LOG" as file 1 from start to end and, for every line that
// begins with the marker prefix (the first line included), shows the entry
// name and one blank as two console items on the running line of names and
// writes the name as a line of the name list, file 2 ("KRENVATO.LOG",
// emptied). Both files stay open: the next phase begins by closing them,
// which puts the last block of the name list on disk. A statement check
// precedes every step and the loop test.

#include "tool/name_scan.h"

#include "services/console.h"
#include "services/progress.h"
#include "services/text_files.h"
#include "tool/formats.h"

namespace tool {

using services::console::print_text;
using services::console::statement_check;

void run_name_scan() {
  statement_check();
  services::open_input(1, formats::kInputLog);
  services::progress::begin(services::progress::Phase::scan);
  services::show_progress_of(1);
  statement_check();
  services::open_output(2, formats::kOutputLog);
  services::Text name;
  const services::Text blank = " ";
  for (;;) {
    statement_check();
    if (services::at_end(1) != services::kNotAtEnd) break;
    statement_check();
    std::string_view line = services::read_line_view(1);
    statement_check();
    if (!formats::is_marker(line)) continue;
    statement_check();
    name = formats::entry_name(line);
    statement_check();
    print_text(name);
    statement_check();
    print_text(blank);
    statement_check();
    services::write_line(2, name);
  }
}

}  // namespace tool
