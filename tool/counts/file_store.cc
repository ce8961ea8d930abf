// tool/counts/file_store.cc: the reference store's passes.

#include "tool/counts/file_store.h"

#include <cstdint>

#include "services/text_files.h"
#include "tool/counts/count_lines.h"
#include "tool/formats.h"

namespace tool::counts {

using services::Text;

Taken FileStore::visit(Decider& decider, const LogEntry& entry) {
  close_pass_files();
  // The last pass's output is this pass's input, so its files are closed before the copy and
  // opened again after it.
  if (started_) services::copy_file(formats::kSortedList, formats::kCountFile);
  started_ = true;
  open_pass_files();
  // The first line is read before any test for the end, even from an empty count file; finish_pass
  // tests first, as the pass it takes over may have no lines left.
  do pass_line(decider, entry);
  while (more_lines());
  return Taken::yes;
}

void FileStore::finish_pass(Decider& decider, const LogEntry& entry) {
  while (more_lines()) pass_line(decider, entry);
}

void FileStore::take_line(Decider& decider, const LogEntry& entry, const Text& line, int position) {
  if (position <= 0) return;  // not a count line: dropped
  std::int64_t count = 0;
  if (!key_equals(line, position, entry.name)) {
    services::write_line(kUpdatedCounts, line);
  } else if (!exact_.empty() && exact_.find(entry.name, after_separator(line, position), count)) {
    std::int64_t less_one = decider.decide_exact(entry.marker, count);
    // Held before the line is written, so that the next pass finds the lowered count by its new
    // text.
    exact_.hold(entry.name, less_one);
    services::write_line(kUpdatedCounts, rewritten_exact(line, position, less_one));
  } else {
    // The decision is made before write_line is entered, so a run that ends inside it leaves this
    // line unwritten.
    services::write_line(kUpdatedCounts, rewritten(line, position, decider.decide(entry.marker, line, position)));
  }
}

bool FileStore::more_lines() { return services::at_end(kCounts) != services::kAtEnd; }

void FileStore::pass_line(Decider& decider, const LogEntry& entry) {
  services::read_line_into(kCounts, line_);
  int position = formats::count_separator_position(line_);
  take_line(decider, entry, line_, position);
}

}  // namespace tool::counts
