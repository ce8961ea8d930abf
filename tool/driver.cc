// tool/driver.cc: the run driver.

#include "tool/driver.h"

#include "messages/messages.h"
#include "services/console.h"
#include "services/ending.h"

namespace tool {

using services::console::print_line;
using services::console::statement_check;

void run(const services::Text& command_tail) {
  (void)command_tail;
  statement_check();
  services::console::clear_screen();
  statement_check();
  print_line(messages::text::banner_title());
  statement_check();
  print_line(messages::text::banner_author());
  statement_check();
  print_line(messages::text::banner_web());
  statement_check();
  services::end_program();
}

}  // namespace tool
