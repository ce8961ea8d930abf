// krenvato: shrinks PUSALIDE.LOG in the current directory to KRENVATO.LOG.

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "services/program_info.h"
#include "tool/command_line.h"
#include "tool/driver.h"

namespace {

struct Program {
  int argc;
  char** argv;
  int info_status = 0;
  tool::Driver driver{};
};

void run(Program& p) {
  // Decided before the console starts: help and version touch no file and
  // leave the terminal alone.
  if (services::InfoRequest info = services::info_request(p.argc, p.argv); info != services::InfoRequest::none) {
    p.info_status = services::show_info(info, "krenvato", messages::text::krenvato_help());
    return;
  }
  services::console::start();
  const services::Text tail = tool::command_tail(p.argc, p.argv);
  p.driver.run(tail);
}

}  // namespace

int main(int argc, char** argv) {
  // Everything runs in the protected call, so that whatever fails, however
  // early, ends through the ending with a report and a status. The ending
  // closes the files still open, then makes the run's own last step: the
  // driver leaves the work files from the run's count store. (The body and
  // the step each hold one reference: they are kept in the call's own
  // storage, so that the call itself needs no memory.)
  Program program{argc, argv};
  services::RunOutcome outcome = services::run_protected([&program] { run(program); },
                                                         [&program] { program.driver.leave_work_files(); });
  return outcome.ended ? outcome.exit_status : program.info_status;
}
