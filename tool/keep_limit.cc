// tool/keep_limit.cc: the keep limit.
//
// The one argument says how many of the most recent entries of each name
// the shrunken log keeps. It is read as a number, not rounded, reported on
// the console when given, and settled to 1 when it reads as 0 or is
// negative. A value too large for a Number ends the run with code 6 (and a
// type mark it does not meet with code 13) before this step prints anything
// and before any file is opened.

#include "tool/keep_limit.h"

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/conversions.h"

namespace tool {

using services::console::print_line;
using services::console::print_text;

namespace {

// "Anzahl Logs war negativ." for a negative limit, which then counts as 0,
// and "Anzahl Logs N " for the limit as read.
services::Number report_keep_limit(services::Number keep_limit) {
  if (keep_limit < 0) {
    keep_limit = 0;
    print_line(messages::text::limit_negative());
  }
  print_text(messages::text::limit_label());
  services::console::print_number(keep_limit);
  print_line("");
  return keep_limit;
}

}  // namespace

float read_keep_limit(const services::Text& command_tail) {
  services::Text argument = services::normalise_argument(command_tail);
  services::Number keep_limit = 0;
  if (!argument.empty()) {
    keep_limit = services::store_number(services::parse_number(argument));
    keep_limit = report_keep_limit(keep_limit);
  }
  if (keep_limit == 0) {
    keep_limit = 1;  // silently: 0, a word and a negative number all work as 1
  }
  return keep_limit;
}

}  // namespace tool
