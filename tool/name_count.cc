// tool/name_count.cc: the second phase: the sort of the name list and the count file.

#include "tool/name_count.h"

namespace tool {

void run_name_count() {}

}  // namespace tool
