// services/console/printer_echo.cc: printer echo through the spooler pipe.

#include "services/console/printer_echo.h"

#include <string>

#include "messages/codes.h"
#include "platform/printer.h"
#include "services/ending.h"

namespace services::printer_echo {
namespace {

using messages::code::kDeviceIoError;

struct PrinterState {
  platform::PrinterPipe pipe;
  bool started = false;
};

PrinterState& state() {
  static PrinterState s;
  return s;
}

}  // namespace

// "A\rB\r" grows from 4 to 6 bytes. The two spare bytes reserved cover two carriage returns; with
// more, the string simply grows.
std::string printer_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  for (char c : bytes) {
    out += c;
    if (c == '\r') out += '\n';
  }
  return out;
}

void send(std::string_view bytes, const CallSite& site) {
  // Returning here keeps an empty item from starting the spooler.
  if (bytes.empty()) return;
  PrinterState& s = state();
  if (!s.started) {
    // Set before the attempt, so the spooler is started at most once in the process, whether or
    // not it succeeds.
    s.started = true;
    platform::Result<platform::PrinterPipe> p =
        platform::start_print_spooler(platform::find_print_spooler(platform::search_path()));
    if (!p.ok()) fatal_error(kDeviceIoError, site);
    s.pipe = p.value;
  }
  std::string out = printer_bytes(bytes);
  if (platform::write_to_printer(s.pipe, out.data(), out.size()).failed()) {
    // The pipe is closed before fatal_error, so the ending begins with the failed printer already
    // released.
    platform::close_printer(s.pipe);
    fatal_error(kDeviceIoError, site);
  }
}

void close() { platform::close_printer(state().pipe); }

}  // namespace services::printer_echo
