// services/console/printer_echo.h: printer echo: what the screen route shows, also
// sent to the standard printer.
//
// The printer is started at the first echoed byte. Each carriage return is
// followed by a line feed on the printer. A printer that cannot be started
// or written to ends the run with code 57, "Geräte-E/A-Fehler", at the call
// site of the print operation that echoed.
#pragma once

#include <string_view>

#include "services/call_site.h"

namespace services::printer_echo {

void send(std::string_view bytes, const CallSite& site);
// The print job ends: the printer's input is closed. Nothing is reported.
void close();

// The bytes the printer receives for bytes shown on the screen.
std::string printer_bytes(std::string_view bytes);

}  // namespace services::printer_echo
