// msort/sort_failure.h: the one way a failed system call leaves the sort.
//
// The sort's I/O layers throw a SortFailure naming the step that failed and
// the system's reason; the program catches it once, reports it in German and
// ends with status 1. Nothing retries.
#pragma once

#include "platform/result.h"

namespace msort {

enum class Step {
  read_input,
  write_output,
  create_scratch,
  write_scratch,
  read_scratch,
};

struct SortFailure {
  Step step;
  platform::Error error;
};

}  // namespace msort
