// tool/log_shrink.cc: the third phase.

#include "tool/log_shrink.h"

namespace tool {

void run_log_shrink(float) {}

}  // namespace tool
