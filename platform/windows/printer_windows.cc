// platform/windows/printer_windows.cc: Windows implementation of
// platform/printer.h: the standard printer is the user's default printer,
// fed through the print spooler's API as one raw document.
//
// "Finding the spooler" is finding the default printer's name
// (GetDefaultPrinter); without one there is nothing to start, and printer
// echo ends the run with its device code, as on POSIX without lpr. The job
// is a RAW document of one page: the bytes reach the printer as the tool
// writes them, code page 437 with CR LF, as a DOS printer port got them.
// The job is ended, and printed, when the printer is closed. PrinterPipe's
// fd is the job's number in a small table here; there is no process.

#include "platform/printer.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/windows/win32_calls.h"

#include <winspool.h>  // after <windows.h>, whose types it uses

namespace platform {
namespace {

using win32::error_of;
using win32::last_error;

constexpr std::size_t kMaxJobs = 4;
std::array<HANDLE, kMaxJobs> jobs{};
std::mutex jobs_lock;

HANDLE job_of(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= kMaxJobs) return nullptr;
  std::lock_guard<std::mutex> hold(jobs_lock);
  return jobs[static_cast<std::size_t>(fd)];
}

}  // namespace

std::string search_path() {
  return win32::environment_variable(L"PATH").value_or("");
}

std::string find_print_spooler(const std::string&) {
  DWORD size = 0;
  (void)::GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!::GetDefaultPrinterW(name.data(), &size)) return {};
  name.resize(std::char_traits<wchar_t>::length(name.c_str()));
  return win32::to_bytes(name);
}

Result<PrinterPipe> start_print_spooler(const std::string& printer_name) {
  if (printer_name.empty()) return {{}, error_of(ERROR_FILE_NOT_FOUND)};
  HANDLE printer = nullptr;
  std::wstring wide_name = win32::to_wide(printer_name);
  if (!::OpenPrinterW(wide_name.data(), &printer, nullptr)) return {{}, last_error()};
  wchar_t document[] = L"KRENVATO";
  wchar_t datatype[] = L"RAW";
  DOC_INFO_1W doc{document, nullptr, datatype};
  if (::StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) == 0 || !::StartPagePrinter(printer)) {
    Error e = last_error();
    ::ClosePrinter(printer);
    return {{}, e};
  }
  std::lock_guard<std::mutex> hold(jobs_lock);
  for (std::size_t i = 0; i < kMaxJobs; ++i) {
    if (jobs[i] != nullptr) continue;
    jobs[i] = printer;
    return {{static_cast<int>(i), -1}, {}};
  }
  ::EndPagePrinter(printer);
  ::EndDocPrinter(printer);
  ::ClosePrinter(printer);
  return {{}, error_of(ERROR_TOO_MANY_OPEN_FILES)};
}

Error write_to_printer(const PrinterPipe& printer, const char* data, std::size_t size) {
  HANDLE job = job_of(printer.fd);
  if (job == nullptr) return error_of(ERROR_INVALID_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    DWORD ask = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
    if (!::WritePrinter(job, const_cast<char*>(data), ask, &written)) return last_error();
    if (written == 0) return error_of(ERROR_WRITE_FAULT);
    data += written;
    size -= written;
  }
  return {};
}

void close_printer(PrinterPipe& printer) {
  HANDLE job = nullptr;
  if (printer.fd >= 0 && static_cast<std::size_t>(printer.fd) < kMaxJobs) {
    std::lock_guard<std::mutex> hold(jobs_lock);
    job = jobs[static_cast<std::size_t>(printer.fd)];
    jobs[static_cast<std::size_t>(printer.fd)] = nullptr;
  }
  if (job != nullptr) {
    ::EndPagePrinter(job);
    ::EndDocPrinter(job);
    ::ClosePrinter(job);
  }
  printer.fd = -1;
  printer.pid = -1;
}

}  // namespace platform
