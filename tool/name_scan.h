// tool/name_scan.h: the first phase: every entry name of the input log to the name list and the console.
#pragma once

namespace tool {

void run_name_scan();

}  // namespace tool
