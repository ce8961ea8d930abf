// tool/name_count.h: the second phase: the sort of the name list and the
// count file.
#pragma once

#include "services/text_files.h"

namespace tool {

// name_list: the lines the first phase wrote to the name list, if known;
// they stand for a count of its lines (services::count_lines).
void run_name_count(const services::WrittenLines* name_list = nullptr);

}  // namespace tool
