// platform/failure_kind.cc: the file conditions grouped into the kinds of
// platform/failure_kind.h.

#include "platform/failure_kind.h"

namespace platform {

// Folds the finer file conditions into the few kinds a report words differently; for example
// io_error, no_device, device_not_ready and unknown_medium all become device_failure. Conditions
// without a case, such as sharing_conflict or interrupted, end as other. So does none, so a caller
// has to know that the call failed before asking.
FailureKind classify_failure(const Error& error) {
  switch (error.condition) {
    case FileCondition::no_space: return FailureKind::full_medium;
    case FileCondition::write_protected: return FailureKind::write_protected;
    case FileCondition::access_refused: return FailureKind::access_refused;
    case FileCondition::not_found:
    case FileCondition::path_not_found: return FailureKind::path_missing;
    case FileCondition::io_error:
    case FileCondition::no_device:
    case FileCondition::device_not_ready:
    case FileCondition::unknown_medium: return FailureKind::device_failure;
    case FileCondition::no_memory: return FailureKind::no_memory;
    case FileCondition::pipe_closed: return FailureKind::output_closed;
    case FileCondition::not_open: return FailureKind::not_open;
    case FileCondition::too_many_files: return FailureKind::too_many_files;
    default: return FailureKind::other;
  }
}

}  // namespace platform
