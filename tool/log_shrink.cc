// tool/log_shrink.cc: the third phase.
//
// The log is read once more; at every marker line the entry's count lines
// are looked up, the decision is shown, the entry is kept or dropped, and
// the count of its name goes down by one, so that of every name exactly the
// last keep-limit entries are kept.
//
// The count lines are found and kept by the count stores of
// tool/counts/count_store.h; this file tells the phase and the decision.

#include "tool/log_shrink.h"

#include <cstdint>
#include <string_view>

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/console/progress.h"
#include "services/conversions.h"
#include "services/text_files.h"
#include "tool/counts/count_store.h"
#include "tool/formats.h"
#include "tool/testing.h"

namespace tool {
namespace {

using services::Number;
using services::Text;
using services::console::print_line;
using services::console::print_text;
using services::console::statement_check;

constexpr int kLog = formats::kLogFile;
constexpr int kShrunkenLog = formats::kShrunkenLogFile;

// The break of tool/testing.h: posted at this entry, after its name or in
// its first decision.
long break_at_entry = 0;
bool break_in_decision = false;

void break_here(const Shrink& s, bool in_decision) {
  if (break_at_entry == s.entries && break_in_decision == in_decision)
    services::console::post_request(services::console::kBreakRequest);
}

// The texts an entry is shown with, kept from entry to entry so that no
// entry allocates them anew: its name, and the name with one blank, the
// console item.
struct EntryTexts {
  Text name;
  Text item;
};

// The lines the shrink reads on to: a separator line (the log's first line
// again), which is dropped, or a marker line.
bool separator_or_marker(std::string_view line, const void* separator) {
  return formats::is_separator(line, *static_cast<const Text*>(separator)) || formats::is_marker(line);
}
bool separator_line(std::string_view line, const void* separator) {
  return formats::is_separator(line, *static_cast<const Text*>(separator));
}
// The bytes those lines begin with: the marker prefix's first, and the
// separator's, unless it is empty (an empty line is always tested).
services::FirstBytes separator_or_marker_start(const Text& separator) {
  services::FirstBytes set = services::FirstBytes::only(formats::kMarkerPrefix.substr(0, 1));
  if (!separator.empty()) set.add(static_cast<unsigned char>(separator.front()));
  return set;
}

void handle_marker(Shrink& s, counts::CountStore& counts, std::string_view line, EntryTexts& texts) {
  texts.name.assign(formats::entry_name_view(line));
  counts.look_ahead(texts.name, s.entries);
  services::concat_into(texts.item, texts.name, " ");
  print_text(texts.item);
  ++s.entries;
  break_here(s, false);
  counts.visit(s, counts::LogEntry{s.entries, line, texts.name});
}

}  // namespace

namespace {

// A count read from its text, and one held exactly: shown, compared with
// the keep limit and counted down each as the number it is.
void print_count(Number count) { services::console::print_number(count); }
void print_count(std::int64_t count) { services::console::print_whole_number(count); }
bool above(Number count, Number limit) { return count > limit; }
bool above(std::int64_t count, Number limit) { return static_cast<double>(count) > static_cast<double>(limit); }
Number less_one(Number count) { return services::store_number(static_cast<double>(count) - 1.0); }
std::int64_t less_one(std::int64_t count) {
  services::console::service_check(services::CallSite::current());  // where the stored count's check stands
  return count - 1;
}

// The decision once its count is read: the count and the keep limit shown,
// the verdict made.
template <class Count>
Count decide_on(Shrink& s, std::string_view marker, Count remaining) {
  {
    services::console::Step number_and_label;
    print_count(remaining);
    print_text(messages::text::entries_max());
  }
  {
    services::console::Step limit_and_label;
    services::console::print_number(s.keep_limit);
    print_text(messages::text::entries_comma());
  }
  {
    // The verdict: a kept entry's separator and marker line and "geloggt"
    // come together.
    services::console::Step verdict;
    if (above(remaining, s.keep_limit)) {
      s.skip = 1;
      print_line(messages::text::not_logged());
    } else {
      s.skip = 0;
      services::write_line(kShrunkenLog, s.separator);
      services::write_line(kShrunkenLog, marker);
      print_line(messages::text::logged());
    }
  }
  // The count store changes the count when this returns, which the work
  // files left by the ending show.
  statement_check();
  return less_one(remaining);
}

}  // namespace

Number Shrink::decide(std::string_view marker, const Text& count_line, int position) {
  print_text(messages::text::found_has());
  break_here(*this, true);
  Number remaining = services::store_number(
      services::parse_number(services::tail_from(count_line, static_cast<Number>(position + 2))));
  return decide_on(*this, marker, remaining);
}

Number Shrink::decide(std::string_view marker, Number count) {
  print_text(messages::text::found_has());
  break_here(*this, true);
  // The count line's text after " =" is the count's plain digits, which read
  // back as exactly this count and cannot fail. The reading's statement
  // checks all fall between the same two items; store_number's check stands
  // there too, so a break stops the run at the same point.
  Number remaining = services::store_number(count);
  return decide_on(*this, marker, remaining);
}

std::int64_t Shrink::decide_exact(std::string_view marker, std::int64_t count) {
  print_text(messages::text::found_has());
  break_here(*this, true);
  // The reading's check, as a count read from its text makes it.
  services::console::service_check(services::CallSite::current());
  return decide_on(*this, marker, count);
}

void run_log_shrink(RunState& run) {
  Shrink s;
  s.keep_limit = run.keep_limit;
  run.counts.read_log_within(run.scanned.bytes);
  statement_check();
  services::open_input(kLog, formats::kInputLog, services::ReadAhead::far);
  // The log as the scan read it: what the sibling tool appended since stays
  // for the next run, and a log that was replaced or cut ends the run here,
  // before the shrunken log is begun.
  services::read_within(kLog, run.scanned);
  services::progress::begin(services::progress::Phase::shrink);
  services::progress::follow_reads_of(kLog);
  services::open_output(kShrunkenLog, formats::kOutputLog);
  s.separator = services::read_line(kLog);
  EntryTexts texts;
  // Every other line is a line of the entry: copied to the shrunken log
  // while the entry is kept. The line is a view into the log's read
  // buffer, used before the log is read again.
  std::string_view line;
  services::WantedLinesScope tested(kLog);  // the separator goes with s
  const services::FirstBytes starts = separator_or_marker_start(s.separator);
  while (services::read_to_wanted_line(kLog, separator_or_marker, &s.separator, s.skip == 0 ? kShrunkenLog : 0, line,
                                       separator_line, &starts))
    handle_marker(s, run.counts, line, texts);
  run.counts.write_work_files();
  services::close_all();
}

}  // namespace tool

namespace tool::testing {

void break_shrink_at_entry(long entry, bool in_decision) {
  break_at_entry = entry;
  break_in_decision = in_decision;
}

}  // namespace tool::testing
