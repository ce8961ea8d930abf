// kcmd: the bundled command interpreter; runs one command line given after
// /C, or reads command lines from standard input.

#include <cstdlib>
#include <string>
#include <vector>

#include "kcmd/interpreter.h"
#include "messages/messages.h"
#include "platform/process.h"
#include "services/program_info.h"

int main(int argc, char** argv) {
  platform::open_missing_standard_descriptors();
  try {
    if (services::InfoRequest info = services::info_request(argc, argv); info != services::InfoRequest::none)
      return services::show_info(info, "kcmd", messages::text::kcmd_help());
    const char* path = std::getenv("PATH");
    kcmd::Environment environment{platform::executable_directory(), path ? path : ""};
    return kcmd::run_interpreter(std::vector<std::string>(argv + 1, argv + argc), environment);
  } catch (...) {
    return kcmd::ended_by_exception();
  }
}
