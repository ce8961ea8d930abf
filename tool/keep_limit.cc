// tool/keep_limit.cc: the keep limit.

#include "tool/keep_limit.h"

namespace tool {

float read_keep_limit(const services::Text&) { return 1.0f; }

}  // namespace tool
