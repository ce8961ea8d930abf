// msort/program.h: the sort command as a whole.
//
// Reads standard input by the tool's line rules (services/line_reader.h),
// sorts the lines (msort/external_sort.h) and writes each to standard
// output with CR LF. Exit status: 0 done, 1 a read, write or scratch file
// failure or no memory (with a German report on standard error), 2 a usage
// error. SIGPIPE and SIGXFSZ are ignored, so a closed output or a file-size
// limit is a reported write failure, not a silent death.
#pragma once

#include <string>
#include <vector>

namespace msort {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// No exception leaves it (ended_by_exception).
int run_program(const std::vector<std::string>& args);

// For a catch of any exception: its report on standard error (a failed
// step as failure_report; no memory, or no thread to be had, as
// no_memory_report; anything else the internal failure), and kExitFailed.
int ended_by_exception();

}  // namespace msort
