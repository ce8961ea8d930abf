// tool/driver.cc: the run driver.

#include "tool/driver.h"

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "tool/keep_limit.h"
#include "tool/log_shrink.h"
#include "tool/name_count.h"
#include "tool/name_scan.h"

namespace tool {

using services::console::print_line;
using services::console::statement_check;

void run(const services::Text& command_tail) {
  statement_check();
  services::console::clear_screen();
  statement_check();
  print_line(messages::text::banner_title());
  statement_check();
  print_line(messages::text::banner_author());
  statement_check();
  print_line(messages::text::banner_web());
  statement_check();
  float keep_limit = read_keep_limit(command_tail);
  statement_check();
  services::InputExtent scanned = run_name_scan();
  statement_check();
  run_name_count();
  statement_check();
  run_log_shrink(keep_limit, scanned);
  statement_check();
  services::end_program();
}

}  // namespace tool
