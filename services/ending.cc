// services/ending.cc: fatal_error, end_program, report_break and the ending.

#include "services/ending.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace services {
namespace {

struct EndingState {
  Code code = 0;
  bool in_ending = false;
  bool at_once = false;  // a failure of the runtime layer: no hooks, no prompt
  CallSite ending_site{};
  std::vector<void (*)()> hooks;
  std::vector<std::function<void()>> run_hooks;  // this run's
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

// The ending shared by all three ways out: the hooks, the key prompt, the
// console handed back. A failure inside a hook comes back through
// fatal_error, which starts this again; the hooks then find only what is
// still open. A step that fails with an exception instead is reported the
// same way and not made again when the ending starts again, so that it
// cannot fail for ever. Returns the exit status.
int run_ending() {
  EndingState& s = state();
  constexpr unsigned kLastStep = 63;  // every step from here on shares this bit
  std::uint64_t dropped = 0;
  for (;;) {
    unsigned step = 0;
    auto due = [&](unsigned index) {
      step = std::min(index, kLastStep);
      return ((dropped >> step) & 1u) == 0;
    };
    try {
      unsigned i = 0;
      if (!s.at_once) {
        for (auto hook : s.hooks)
          if (due(i++)) hook();
        for (const auto& hook : s.run_hooks)
          if (due(i++)) hook();
        if (due(i) && wants_key_prompt(s.code)) key_prompt();
      }
      if (due(static_cast<unsigned>(s.hooks.size() + s.run_hooks.size() + 1)) && console().hand_back)
        console().hand_back();
      return s.at_once ? 255 : exit_status_for(s.code);
    } catch (const LeaveRun&) {
      // reported; the ending starts again
    } catch (...) {
      dropped |= std::uint64_t{1} << step;
      report_escaped(code_of_escaped(), s.ending_site);
    }
  }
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
  platform::exit_process(run_ending());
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

void set_ending_console(const EndingConsole& given) { console() = given; }

void add_end_hook(void (*hook)()) {
  for (auto h : state().hooks)
    if (h == hook) return;
  state().hooks.push_back(hook);
}

void add_run_end_hook(std::function<void()> hook) { state().run_hooks.push_back(std::move(hook)); }

Code current_code() { return state().code; }

bool ending_under_way() { return state().in_ending; }

RunOutcome run_protected(const std::function<void()>& body, CallSite site) {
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
  if (outcome.ended) outcome.exit_status = run_ending();
  --s.protected_calls;
  s.run_hooks.clear();
  if (!outcome.ended) return outcome;
  outcome.code = s.code;
  // The next run starts afresh (the hooks stay: they act on what is open).
  s.code = 0;
  s.in_ending = false;
  s.at_once = false;
  return outcome;
}

}  // namespace services
