// services/ending.cc: fatal_error, end_program, report_break and the ending.

#include "services/ending.h"

#include <vector>

#include "platform/process.h"
#include "services/console.h"

namespace services {
namespace {

struct EndingState {
  Code code = 0;
  bool in_ending = false;
  CallSite ending_site{};
  std::vector<void (*)()> hooks;
  ExitHandler exit_handler = nullptr;
};

EndingState& state() {
  static EndingState s;
  return s;
}

bool in_range(Code c, Code first, Code last) { return c >= first && c <= last; }

[[noreturn]] void exit_with(int status) {
  if (state().exit_handler) state().exit_handler(status);
  platform::exit_process(status);
}

bool wants_key_prompt(Code code) {
  return code != 0 && code < messages::kStartupFirst && console::input_is_console() &&
         console::output_is_console();
}

void key_prompt() {
  console::system_output("\r\n" + messages::message(messages::kMsgKeyPrompt));
  console::wait_for_key();
  console::system_output("\r\n");
}

// The ending shared by all three ways out. A failure inside a hook comes
// back through fatal_error, which starts this again; the hooks then find
// only what is still open.
[[noreturn]] void run_ending(const CallSite& site) {
  EndingState& s = state();
  if (!s.in_ending) {
    s.in_ending = true;
    s.ending_site = site;
  }
  for (auto hook : s.hooks) hook();
  if (wants_key_prompt(s.code)) key_prompt();
  console::hand_back();
  exit_with(exit_status_for(s.code));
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
  console::abandon_item();
  if (in_range(code, messages::kRuntimeLayerFirst, messages::kRuntimeLayerLast)) {
    console::system_output(messages::message(messages::kMsgRuntimeError) + messages::text_of(code));
    console::hand_back();
    exit_with(255);
  }
  console::system_output(report_bytes(code, address_of(site)));
  run_ending(site);
}

void end_program(CallSite site) {
  state().code = 0;
  run_ending(site);
}

void report_break(CallSite site) {
  console::discard_keys();
  state().code = messages::kBreakCode;
  console::system_output(messages::message(messages::kMsgBreak));
  run_ending(site);
}

void add_end_hook(void (*hook)()) {
  for (auto h : state().hooks)
    if (h == hook) return;
  state().hooks.push_back(hook);
}

Code current_code() { return state().code; }

void set_exit_handler(ExitHandler handler) { state().exit_handler = handler; }

void reset_ending_for_test() {
  EndingState& s = state();
  s.code = 0;
  s.in_ending = false;
}

}  // namespace services
