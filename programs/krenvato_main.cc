// krenvato: shrinks PUSALIDE.LOG in the current directory to KRENVATO.LOG.

#include "messages/messages.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "services/program_info.h"
#include "tool/command_line.h"
#include "tool/driver.h"

int main(int argc, char** argv) {
  // Decided before the console starts: help and version touch no file and
  // leave the terminal alone.
  if (services::InfoRequest info = services::info_request(argc, argv); info != services::InfoRequest::none)
    return services::show_info(info, "krenvato", messages::text::krenvato_help());
  services::console::start();
  const services::Text tail = tool::command_tail(argc, argv);
  return services::run_protected([&tail] { tool::run(tail); }).exit_status;
}
