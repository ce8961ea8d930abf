// tool/name_scan.cc: the first phase: every entry name of the input log to
// the name list and the console.
//
// Reads "PUSALIDE.LOG" as file 1 from start to end and, for every line that
// begins with the marker prefix (the first line included), shows the entry
// name and one blank as two console items on the running line of names and
// writes the name as a line of the name list, file 2 ("KRENVATO.LOG",
// emptied). Both files stay open: the next phase begins by closing them,
// which puts the last block of the name list on disk. The phase begins
// with a statement check; every service it calls checks on entry.
//
// Before anything is written the log is locked for the whole run: a second
// run on the same log (in the same directory, or through another name of
// the log) ends with code 70 and changes no file. The scan returns how much
// of the log it read: the shrink reads the log no further. Given the run's
// count store, it notes every name there, for the shrink's look ahead; given
// a tally, it tells there what it wrote to the name list, which spares the
// next phase a reading of it.

#include "tool/name_scan.h"

#include "services/console/console.h"
#include "services/console/progress.h"
#include "services/text_files.h"
#include "tool/counts/count_store.h"
#include "tool/formats.h"

namespace tool {

using services::console::print_text;
using services::console::statement_check;

namespace {

// The lines the scan reads on to: the marker lines, which all begin with
// the prefix's first byte.
bool is_marker_line(std::string_view line, const void*) { return formats::is_marker(line); }
constexpr services::FirstBytes kMarkerStart = services::FirstBytes::only(formats::kMarkerPrefix.substr(0, 1));

}  // namespace

services::InputExtent run_name_scan(counts::CountStore* counts, services::WrittenLines* name_list) {
  statement_check();
  services::open_input(formats::kLogFile, formats::kInputLog, services::ReadAhead::far);
  services::lock_for_run(formats::kLogFile);
  // The work files are opened through the user's own links only: one that
  // another user planted ends the run here, before anything is written.
  for (const char* work_file : {formats::kOutputLog, formats::kSortedListUpper, formats::kCountFileUpper})
    services::guard_work_file(work_file);
  services::progress::begin(services::progress::Phase::scan);
  services::progress::follow_reads_of(formats::kLogFile);
  services::open_output(formats::kNameListFile, formats::kOutputLog);
  services::Text name;
  const services::Text blank = " ";
  std::string_view line;
  while (services::read_to_wanted_line(formats::kLogFile, is_marker_line, nullptr, 0, line, nullptr, &kMarkerStart)) {
    name.assign(formats::entry_name_view(line));
    if (counts) counts->hints().note_entry_name(name);
    print_text(name);
    print_text(blank);
    services::write_line(formats::kNameListFile, name);
    if (name_list) name_list->add(name);
  }
  return services::input_extent(formats::kLogFile);
}

}  // namespace tool
