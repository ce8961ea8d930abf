// services/program_info.cc: recognising and answering --help and --version.

#include "services/program_info.h"

#include <string_view>

#include "messages/messages.h"
#include "services/terminal_text.h"

namespace services {

// Sorts the command line into a request and answers it: info_request compares the sole argument
// with fixed words, and show_info passes the matching text to terminal_text::write.
InfoRequest info_request(int argc, const char* const* argv) {
  // argc counts the program name too, so argv[1] is read only when exactly one argument follows
  // it.
  if (argc != 2) return InfoRequest::none;
  std::string_view word = argv[1];
  if (word == "--help" || word == "-h" || word == "/?") return InfoRequest::help;
  if (word == "--version") return InfoRequest::version;
  return InfoRequest::none;
}

int show_info(InfoRequest request, std::string_view program, const std::string& help) {
  constexpr int kStandardOutput = 1;
  // Any request but version prints the help, so none has to be handled before this call.
  terminal_text::write(kStandardOutput, request == InfoRequest::version ? messages::text::version_line(program) : help);
  return 0;
}

}  // namespace services
