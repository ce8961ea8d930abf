// tool/name_count.h: the second phase: the sort of the name list and the
// count file.
#pragma once

namespace tool {

void run_name_count();

}  // namespace tool
