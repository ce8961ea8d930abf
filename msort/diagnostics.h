// msort/diagnostics.h: the sort command's German reports on standard error.
//
// Each report is one line, code page 437 (the locale's glyphs when standard
// error is a terminal), ending in CR LF like every line of the system: "msort: " + what failed + ": " + why. The usage report
// names the refused argument and then shows the usage lines.
#pragma once

#include <string>

#include "msort/sort_failure.h"

namespace msort {

std::string failure_report(const SortFailure& failure);
std::string no_memory_report();
// A failure of the program's own making (an exception no step turned into
// a report).
std::string internal_failure_report();
std::string usage_report(const std::string& refused_argument);

}  // namespace msort
