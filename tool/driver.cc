// tool/driver.cc: the run driver.
//
// The banner, the keep limit and the three phases, in this order; the run
// then ends normally. Every service the steps call makes the statement
// check on entry (services/statement_check.h); the driver's own checks are
// the run's first one, which sets up the keyboard watcher, and the last,
// before the normal end.

#include "tool/driver.h"

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "tool/keep_limit.h"
#include "tool/log_shrink.h"
#include "tool/name_count.h"
#include "tool/name_scan.h"
#include "tool/run_state.h"

namespace tool {

using services::console::print_line;
using services::console::statement_check;

Driver::Driver() = default;
Driver::~Driver() = default;

void Driver::run(const services::Text& command_tail) {
  state_ = std::make_unique<RunState>();
  RunState& state = *state_;
  statement_check();
  services::console::clear_screen();
  print_line(messages::text::banner_title());
  print_line(messages::text::banner_author());
  print_line(messages::text::banner_web());
  state.keep_limit = read_keep_limit(command_tail);
  state.scanned = run_name_scan(&state.counts, &state.name_list);
  state.counts.hints().expect_count_lines(run_name_count(&state.name_list, &state.counts));
  run_log_shrink(state);
  statement_check();
  services::end_program();
}

void Driver::leave_work_files() {
  if (state_) state_->counts.write_work_files();
}

}  // namespace tool
