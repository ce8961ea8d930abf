// tool/name_scan.h: the first phase: every entry name of the input log to
// the name list and the console. Leaves files 1 (the input log) and 2 (the
// name list) open.
#pragma once

#include "services/text_files.h"
#include "tool/counts/count_store.h"

namespace tool {

// The log as the scan read it: the file and how many of its bytes, for the
// shrink to read the same. The names are noted in `counts` when given, and
// the lines written to the name list are told in `name_list`.
services::InputExtent run_name_scan(counts::CountStore* counts = nullptr, services::WrittenLines* name_list = nullptr);

}  // namespace tool
