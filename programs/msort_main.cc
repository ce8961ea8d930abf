// msort: sorts the lines of standard input to standard output, each ending
// in CR LF. See msort/program.h.

#include <string>
#include <vector>

#include "messages/messages.h"
#include "msort/program.h"
#include "platform/process.h"
#include "services/program_info.h"

int main(int argc, char** argv) {
  platform::open_missing_standard_descriptors();
  try {
    if (services::InfoRequest info = services::info_request(argc, argv); info != services::InfoRequest::none)
      return services::show_info(info, "msort", messages::text::msort_help());
    return msort::run_program(std::vector<std::string>(argv + 1, argv + argc));
  } catch (...) {
    return msort::ended_by_exception();
  }
}
