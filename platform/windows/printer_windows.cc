// platform/windows/printer_windows.cc: Windows implementation of
// platform/printer.h.
//
// Windows has no print spooler command to feed through a pipe, and this
// build does not yet print to the default printer: no spooler is ever
// found, so printer echo ends the run with its device code at the first
// echoed byte, as on POSIX without lpr (see doc/windows.md).

#include "platform/printer.h"

#include <cstdlib>

#include "platform/windows/win32_calls.h"

namespace platform {

std::string search_path() {
  const char* path = std::getenv("PATH");
  return path ? path : "";
}

std::string find_print_spooler(const std::string&) { return {}; }

Result<PrinterPipe> start_print_spooler(const std::string&) { return {{}, win32::as_errno(ERROR_FILE_NOT_FOUND)}; }

Errno write_to_printer(const PrinterPipe& printer, const char*, std::size_t) {
  return printer.fd < 0 ? win32::as_errno(ERROR_INVALID_HANDLE) : win32::as_errno(ERROR_NOT_SUPPORTED);
}

void close_printer(PrinterPipe& printer) {
  printer.fd = -1;
  printer.pid = -1;
}

}  // namespace platform
