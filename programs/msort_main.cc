// msort: sorts the lines of standard input to standard output, each ending
// in CR LF. See msort/program.h.

#include <string>
#include <vector>

#include "msort/program.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  platform::open_missing_standard_descriptors();
  return msort::run_program(std::vector<std::string>(argv + 1, argv + argc));
}
