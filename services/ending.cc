// services/ending.cc: fatal_error, end_program, report_break and the ending.

#include "services/ending.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "platform/process.h"
#include "services/text_files.h"

namespace services {
namespace {

struct EndingState {
  Code code = 0;
  bool in_ending = false;
  bool at_once = false;  // a failure of the runtime layer: the console handed back alone
  CallSite ending_site{};
  int protected_calls = 0;  // run_protected calls under way
};

EndingState& state() {
  static EndingState s;
  return s;
}

constexpr int kStandardOutput = 1;

// What the ending does with the console, as the console gave it.
EndingConsole& console() {
  static EndingConsole c;
  return c;
}

// Without a console the bytes go to standard output as they are, as the
// stream route would write them.
void show(std::string_view bytes) {
  if (console().show) return console().show(bytes);
  (void)platform::write_all(kStandardOutput, bytes.data(), bytes.size());
}

// What leaves the run for run_protected. Nothing else can name it, so no
// other handler can catch it.
struct LeaveRun {};

bool in_range(Code c, Code first, Code last) { return c >= first && c <= last; }

bool wants_key_prompt(Code code) {
  return code != 0 && code < messages::kStartupFirst && console().interactive && console().interactive();
}

void key_prompt() {
  show("\r\n" + messages::message(messages::kMsgKeyPrompt));
  if (console().wait_for_key) console().wait_for_key();
  show("\r\n");
}

// The code of the exception being handled, which left the run instead of
// a report: code 7 when memory, a thread or a process could not be had,
// the internal failure for anything else.
Code code_of_escaped() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return messages::code::kOutOfMemory;
  } catch (const std::system_error& e) {
    const std::error_code c = e.code();
    if (c == std::errc::resource_unavailable_try_again || c == std::errc::not_enough_memory)
      return messages::code::kOutOfMemory;
    return messages::kInternalFailure;
  } catch (...) {
    return messages::kInternalFailure;
  }
}

// The report piece by piece, from the converted table: when even the
// report's line cannot be put together for want of memory.
void show_report_in_pieces(Code code, const Address& address) {
  using messages::message;
  show("\r\n");
  show(messages::text_of(code));
  if (code < messages::kStartupFirst) {
    for (std::uint16_t m : {messages::kMsgIn, messages::kMsgLine, messages::kMsgNoLineNumber, messages::kMsgModule})
      show(message(m));
    show(messages::module_name());
    show(message(messages::kMsgAtAddress));
    const std::string digits = format_address(address);  // nine bytes, kept in the object itself
    show(digits);
  }
  show("\r\n");
}

// fatal_error's report and code for a failure that came as an exception,
// without leaving: the caller runs the ending. Its site is the service
// call under way, or during the ending the call that started it.
void report_escaped(Code code, CallSite site) {
  EndingState& s = state();
  if (s.in_ending) {
    site = s.ending_site;
  } else {
    s.in_ending = true;
    s.ending_site = site;
  }
  s.code = code;
  try {
    show(report_bytes(code, address_of(site)));
  } catch (...) {
    try {
      show_report_in_pieces(code, address_of(site));
    } catch (...) {
      // The report's own output is not checked.
    }
  }
}

// The steps of the ending, in their order.
enum Step : unsigned { kCloseFiles, kRunLastWork, kKeyPrompt, kHandBack };

// The ending shared by all three ways out, from the first step to the exit
// status. A failure inside a step comes back through fatal_error, which
// starts this again; the steps then find only what is still open. A step
// that fails with an exception instead is reported the same way and not
// made again when the ending starts again, so that it cannot fail for ever.
int run_ending(const std::function<void()>& run_last_work) {
  EndingState& s = state();
  unsigned dropped = 0;  // one bit for each step that threw
  for (;;) {
    Step step = kCloseFiles;
    auto due = [&](Step next) {
      step = next;
      return (dropped & (1u << next)) == 0;
    };
    try {
      if (!s.at_once) {
        if (due(kCloseFiles)) close_all();                         // every text file still open
        if (due(kRunLastWork) && run_last_work) run_last_work();   // the tool's: its work files
        if (due(kKeyPrompt) && wants_key_prompt(s.code)) key_prompt();
      }
      if (due(kHandBack) && console().hand_back) console().hand_back();
      return s.at_once ? 255 : exit_status_for(s.code);
    } catch (const LeaveRun&) {
      // reported; the ending starts again
    } catch (...) {
      dropped |= 1u << step;
      report_escaped(code_of_escaped(), s.ending_site);
    }
  }
}

// An exit that does not pass through the ending (a protected call whose
// body returned, the end of a program or test that uses the console
// outside one, an exit from elsewhere) would leave the terminal in the
// console's modes and the console's last output unwritten: the console is
// handed back then too. After the ending there is nothing more to hand back.
void hand_back_at_exit() {
  if (console().hand_back) console().hand_back();
}

// Marks the ending begun at site (the first of the three calls), then
// leaves the run for the protected call; without one (a program that has
// none), runs the ending here and ends the process.
[[noreturn]] void leave_run(const CallSite& site) {
  EndingState& s = state();
  if (!s.in_ending) {
    s.in_ending = true;
    s.ending_site = site;
  }
  if (s.protected_calls > 0) throw LeaveRun{};
  platform::exit_process(run_ending({}));
}

}  // namespace

int exit_status_for(Code code) {
  if (code == 0) return 0;
  if (code <= 255) return code;
  if (code == messages::kBreakCode) return 130;
  return 255;
}

std::string report_bytes(Code code, const Address& address) {
  using messages::message;
  std::string out = "\r\n" + messages::text_of(code);
  if (code < messages::kStartupFirst) {
    out += message(messages::kMsgIn);
    out += message(messages::kMsgLine);
    out += message(messages::kMsgNoLineNumber);
    out += message(messages::kMsgModule);
    out += messages::module_name();
    out += message(messages::kMsgAtAddress);
    out += format_address(address);
  }
  out += "\r\n";
  return out;
}

void fatal_error(Code code, CallSite site) {
  EndingState& s = state();
  // During the ending every report carries the address of the call that
  // started it.
  if (s.in_ending) site = s.ending_site;
  s.code = code;
  if (in_range(code, messages::kRuntimeLayerFirst, messages::kRuntimeLayerLast)) {
    show(messages::message(messages::kMsgRuntimeError) + messages::text_of(code));
    s.at_once = true;
    leave_run(site);
  }
  show(report_bytes(code, address_of(site)));
  leave_run(site);
}

void end_program(CallSite site) {
  state().code = 0;
  leave_run(site);
}

void report_break(CallSite site) {
  if (console().discard_keys) console().discard_keys();
  state().code = messages::kBreakCode;
  show(messages::message(messages::kMsgBreak));
  leave_run(site);
}

EndingConsole set_ending_console(const EndingConsole& given) {
  static const bool at_exit = std::atexit(hand_back_at_exit) == 0;
  (void)at_exit;
  return std::exchange(console(), given);
}

Code current_code() { return state().code; }

bool ending_under_way() { return state().in_ending; }

RunOutcome run_protected(const std::function<void()>& body, const std::function<void()>& run_last_work,
                         CallSite site) {
  EndingState& s = state();
  RunOutcome outcome;
  ++s.protected_calls;
  note_service_call(site);
  try {
    body();
  } catch (const LeaveRun&) {
    outcome.ended = true;
  } catch (...) {
    // Whatever else leaves the run ends it as a report would.
    outcome.ended = true;
    report_escaped(code_of_escaped(), last_service_call());
  }
  if (outcome.ended) outcome.exit_status = run_ending(run_last_work);
  --s.protected_calls;
  if (!outcome.ended) return outcome;
  outcome.code = s.code;
  // The next run starts afresh (the files still open stay).
  s.code = 0;
  s.in_ending = false;
  s.at_once = false;
  return outcome;
}

RunOutcome run_protected(const std::function<void()>& body, CallSite site) { return run_protected(body, {}, site); }

}  // namespace services
