// tool/name_scan.cc: the first phase: every entry name of the input log to the name list and the console.

#include "tool/name_scan.h"

namespace tool {

void run_name_scan() {}

}  // namespace tool
