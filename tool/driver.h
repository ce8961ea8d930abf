// tool/driver.h: the run driver, the tool's only control flow.
//
// Clear the screen, show the banner, read the keep limit, run the three
// phases, end. The driver holds the run's state (tool/run_state.h) from the
// run's start until the program's ending has left the work files from it.
#pragma once

#include <memory>

#include "services/text.h"

namespace tool {

struct RunState;

class Driver {
 public:
  Driver();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Runs the whole tool on the command tail; never returns.
  [[noreturn]] void run(const services::Text& command_tail);
  // The run's own step of the ending (services::run_protected): the work
  // files as the count store leaves them at this point; nothing before the
  // run has made its state.
  void leave_work_files();

 private:
  std::unique_ptr<RunState> state_;
};

}  // namespace tool
