// services/ending.h: the three ways a run ends.
//
// fatal_error writes a one-line German report and ends the run, end_program
// ends it normally, report_break after a user break. All three go through
// the same ending: the end hooks (closing every open file), the key prompt
// after a report or a break on an interactive console, the console handed
// back, and the process exit. None of them returns.
//
// A failure during the ending is reported once more, with the address of the
// call that started the ending, and the ending starts again; whatever failed
// has been dropped by its service, so the ending always reaches the exit.
//
// Exit status: 0 after end_program, the code after a report with a code from
// 1 to 255, 130 after a break, 255 after any other code.
#pragma once

#include "messages/messages.h"
#include "services/call_site.h"

namespace services {

using messages::Code;

[[noreturn]] void fatal_error(Code code, CallSite site = CallSite::current());
[[noreturn]] void end_program(CallSite site = CallSite::current());
[[noreturn]] void report_break(CallSite site = CallSite::current());

// Hooks run first in the ending, in the order added.
void add_end_hook(void (*hook)());

// 0 while the run goes on and after end_program; the failure's code after
// fatal_error; 800Dh after report_break.
Code current_code();

int exit_status_for(Code code);

// The bytes of the report for code at address, line ends included.
std::string report_bytes(Code code, const Address& address);

// Test seam: the function that ends the process. It must not return; tests
// throw from it. nullptr restores the real exit. Resetting also clears the
// ending's state so a test can start a fresh run.
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);
void reset_ending_for_test();

}  // namespace services
