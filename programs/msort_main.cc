// msort: sorts the lines of standard input to standard output, each ending
// in CR LF. See msort/program.h.

#include <string>
#include <vector>

#include "msort/program.h"

int main(int argc, char** argv) { return msort::run_program(std::vector<std::string>(argv + 1, argv + argc)); }
