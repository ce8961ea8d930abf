// services/console/console.h: the console: printing, clearing, the statement check,
// and the system's console output used by the report.
//
// Output takes one of two routes, fixed once at start: the screen route when
// standard output is a terminal (the console keeps a text display of W
// columns and R rows with its own cursor and draws it on the terminal), the
// stream route otherwise (the tool's bytes go to standard output, buffered,
// with CR LF line ends and an 8-bit stream column). A terminal whose type
// knows no control sequences (TERM unset or "dumb") takes the stream route
// too, in the terminal's glyphs. Both routes place every printed text as one
// item by the same rule.
//
// The statement check: a pending break ends the run there, a pause waits,
// the printer echo and the screen's next frame are taken. The services make
// it on entry (services/statement_check.h); what it does when it has work is
// the console's, handed down to them. The tool makes a check of its own only
// where its own state changes in a way the ending shows (the count store)
// and where a loop calls no service.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/call_site.h"
#include "services/command.h"
#include "services/console/requests.h"
#include "services/numbers.h"
#include "services/statement_check.h"
#include "services/text.h"

namespace services::console {

enum class Route { screen, stream };

// Classes standard input and output, reads the display's size, ignores the
// write signals. Called once, before the tool's first step.
void start();

Route route();
bool input_is_console();
bool output_is_console();
int width();  // W: 40 or 80
int rows();   // R: 25, 43 or 50

void clear_screen(CallSite site = CallSite::current());
// Any bytes are a text here: a number field is printed from where it was
// written, without a text of its own.
void print_text(std::string_view text, CallSite site = CallSite::current());
void print_line(const Text& text, CallSite site = CallSite::current());
// Places the number field of x, number_text(x) followed by one blank, on the
// console as one item, exactly as print_text of that text does. No line end
// follows.
void print_number(Number x, CallSite site = CallSite::current());
// The number field of n, whole_number_text(n) followed by one blank, placed
// as print_number places a number's.
void print_whole_number(std::int64_t n, CallSite site = CallSite::current());

namespace detail {
void statement_check_slow(CallSite site);
}  // namespace detail

// The tool's own check. The first one of a run sets up the keyboard watcher
// and the break handlers, so every phase begins with one.
inline void statement_check(CallSite site = CallSite::current()) {
  note_service_call(site);
  if (check_attention.load(std::memory_order_acquire)) detail::statement_check_slow(site);
}

// The services' check (services/statement_check.h), for the tool's code
// that checks where a service would.
using services::check_due;
using services::service_check;

// Service calls that make one step of the tool, which a break must not
// divide (the separator and the marker of a kept entry, a number and its
// label on the console, the work files written at the end): the check is
// made once where the step begins, and the services inside make none.
class Step {
 public:
  explicit Step(CallSite site = CallSite::current());
  ~Step();
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
};

// Item placement: whether an item of item_length bytes at column c (the
// cursor column, or the stream column, which may have wrapped to 0) must be
// preceded by a line end on a console of width w.
bool needs_line_end_before(std::size_t item_length, int column, int w);

// --- For the ending ---
// Bytes written as the system's console output: unplaced, unwrapped, after
// everything printed before them. On the screen route they are shown as
// glyphs and line ends move the console's cursor.
void system_output(std::string_view bytes);
// Discards keystrokes waiting on the console.
void discard_keys();
// The key prompt's wait: a short pause, pending input discarded, one key
// read without echo; the interrupt key does not end the wait.
void wait_for_key();
// Hands the console back: output flushed, keyboard watcher removed,
// terminal modes, cursor and scrolling region as they were found.
void hand_back();

// --- For run_command ---
// Output flushed, watcher out of action, terminal in its normal modes,
// cursor shown at the console's cursor, signals from the keyboard left to
// the command.
void give_to_command();
// The console's cursor taken from the terminal, a line end when it stands
// on row R, the watcher active again. The interrupt key went to the command
// and left no request; a SIGTERM or SIGHUP meanwhile stays pending.
void take_back_from_command(CallSite site);
// The two above and break_requested, as run_command takes them.
const CommandConsole& for_command();

// Requests: services/console/requests.h.

}  // namespace services::console
