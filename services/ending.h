// services/ending.h: the three ways a run ends.
//
// fatal_error writes a one-line German report and ends the run, end_program
// ends it normally, report_break after a user break. None of them returns:
// all three leave the run for the program's protected call (run_protected),
// where the same ending runs, one sequence (run_ending in ending.cc):
//   1. the text files close what is still open (services/text_files.h);
//   2. the run's own last work, as the protected call was given it (the
//      tool's: the work files left from its count store);
//   3. the key prompt, after a report or a break on an interactive console;
//   4. the console handed back;
//   5. the exit status.
// After a failure of the runtime layer the ending runs at once: only the
// console is handed back, and the status is 255.
//
// A failure during the ending is reported once more, with the address of the
// call that started the ending, and the ending starts again; whatever failed
// has been dropped by its service, so the ending always comes to its end. A
// step that failed with an exception instead is left out when it starts
// again.
//
// Exit status: 0 after end_program, the code after a report with a code from
// 1 to 255, 130 after a break, 255 after any other code.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "messages/messages.h"
#include "services/call_site.h"

namespace services {

using messages::Code;

[[noreturn]] void fatal_error(Code code, CallSite site = CallSite::current());
[[noreturn]] void end_program(CallSite site = CallSite::current());
[[noreturn]] void report_break(CallSite site = CallSite::current());

// What the ending does with the console: the console gives it once, as it
// starts (services/console/console.cc), so that the ending depends on no
// console file. Until it is given, the ending writes its texts to standard
// output and waits for nothing. Once given, the console is also handed back
// when the process exits without passing through the ending. Returns the
// console given before (for a test that gives one of its own).
struct EndingConsole {
  void (*show)(std::string_view bytes) = nullptr;  // the system's console output
  void (*discard_keys)() = nullptr;
  bool (*interactive)() = nullptr;  // input and output both the console: the key prompt waits
  void (*wait_for_key)() = nullptr;
  void (*hand_back)() = nullptr;
};
EndingConsole set_ending_console(const EndingConsole& console);

// 0 while the run goes on and after end_program; the failure's code after
// fatal_error; 800Dh after report_break.
Code current_code();

// True from the first of the three calls until run_protected has run the
// ending: the services then make no statement check (nothing may break
// the ending).
bool ending_under_way();

int exit_status_for(Code code);

// The bytes of the report for code at address, line ends included.
std::string report_bytes(Code code, const Address& address);

// The one protected call of a program (its main runs the whole run in it):
// fatal_error, end_program and report_break, wherever they are called
// inside body, leave body for here, where the ending runs once, and again
// after a failure inside it. run_last_work is the run's own step of the
// ending (empty: none); it is the caller's, and this call holds on to it
// only while it runs. The outcome says whether body ended the run (false:
// it returned, and no ending ran), with which code, and the exit status;
// afterwards a new run may start, with the files still open. Without a
// protected call the three run the ending where they are called, without a
// run's step, and end the process.
//
// Every other exception that leaves body ends the run too, through the same
// ending: std::bad_alloc, and a thread or process that could not be had
// (std::system_error for want of resources), with code 7, anything else
// with the internal failure (messages::kInternalFailure); the report
// carries the address of the service call under way (note_service_call),
// before the first one that of this call. An exception from a step of the
// ending is reported the same way, and that step is left out when the
// ending starts again.
struct RunOutcome {
  bool ended = false;
  Code code = 0;
  int exit_status = 0;
};
RunOutcome run_protected(const std::function<void()>& body, const std::function<void()>& run_last_work,
                         CallSite site = CallSite::current());
RunOutcome run_protected(const std::function<void()>& body, CallSite site = CallSite::current());

}  // namespace services
