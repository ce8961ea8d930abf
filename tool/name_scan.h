// tool/name_scan.h: the first phase: every entry name of the input log to
// the name list and the console. Leaves files 1 (the input log) and 2 (the
// name list) open.
#pragma once

namespace tool {

void run_name_scan();

}  // namespace tool
