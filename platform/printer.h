// platform/printer.h: the standard printer: the print spooler command `lpr`
// found on PATH, fed through a pipe.
//
// The spooler runs in its own process group, so the terminal's interrupt key
// does not cut a print job short, with standard output and standard error on
// /dev/null, so it never writes over the tool's display. Its exit status is
// not waited for: a spooler that refuses the job shows as a failed write.
#pragma once

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace platform {

struct PrinterPipe {
  int fd = -1;    // write end of the spooler's standard input
  int pid = -1;
};

// The first executable `lpr` in the directories of path_list (a PATH value;
// empty entries are skipped, so the current directory is never searched by
// accident); empty when there is none.
std::string find_print_spooler(const std::string& path_list);

// Starts the spooler at spooler_path. ENOENT when the path is empty.
Result<PrinterPipe> start_print_spooler(const std::string& spooler_path);

// Writes every byte to the spooler; a closed pipe shows as EPIPE.
Error write_to_printer(const PrinterPipe& printer, const char* data, std::size_t size);

// Closes the pipe, so the spooler sees the end of the job. The spooler is
// left to finish on its own.
void close_printer(PrinterPipe& printer);

// PATH of the process, or "/usr/bin:/bin" when it has none.
std::string search_path();

}  // namespace platform
