// services/console/console.cc: item placement and printing (numbers too),
// the statement check and the requests, on top of the two routes, printer
// echo on the screen route, and the console's parts for the ending and for
// a command.

#include "services/console/console.h"
#include "services/console/console_testing.h"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/process.h"
#include "platform/terminal.h"
#include "services/console/display.h"
#include "services/ending.h"
#include "services/console/keyboard.h"
#include "services/console/printer_echo.h"
#include "services/console/progress.h"
#include "services/console/screen_route.h"
#include "services/console/stream_route.h"
#include "services/terminal_text.h"

namespace services::console {
namespace {

struct ConsoleState {
  Route route = Route::stream;
  bool input_console = false;
  bool output_console = false;
  int w = 80;
  int r = 25;
  bool started = false;
  bool watcher_installed = false;
  bool printer_echo = false;
  int steps = 0;  // Steps under way
  std::unique_ptr<ConsoleRoute> sink;
  StreamRoute* stream = nullptr;  // the sink, when it is the stream route
  ScreenRoute* screen = nullptr;  // the sink, when it is the screen route
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

ConsoleRoute& sink() {
  ConsoleState& s = state();
  if (!s.sink) start();
  return *s.sink;
}

// Printer echo sends what the screen route shows; on the stream route it
// has no effect.
void echo(std::string_view bytes, const CallSite& site) {
  ConsoleState& s = state();
  if (s.printer_echo && s.route == Route::screen) printer_echo::send(bytes, site);
}

void line_end(const CallSite& site) {
  sink().line_end();
  echo("\r", site);
}

// Inlined into the prints, so that an item on the stream route costs one
// call, the route's.
[[gnu::always_inline]] inline void place(std::string_view text, const CallSite& site) {
  ConsoleState& s = state();
  // The stream route is called directly, without the virtual calls; printer
  // echo has no effect there.
  if (StreamRoute* stream = s.stream) {
    if (needs_line_end_before(text.size(), stream->column(), s.w)) stream->line_end();
    stream->put(text);
    return;
  }
  // The screen route likewise, its placement and model in line.
  if (ScreenRoute* screen = s.screen) {
    if (needs_line_end_before(text.size(), screen->column(), s.w)) line_end(site);
    screen->put(text);
    echo(text, site);
    return;
  }
  ConsoleRoute& out = sink();
  if (needs_line_end_before(text.size(), out.column(), s.w)) line_end(site);
  out.put(text);
  echo(text, site);
}

// The check the services make on entry, when it has work (services/
// statement_check.h): the statement check, while a run is under way (its
// first statement check made, its ending not begun) and outside a Step.
void service_check_slow(CallSite site) {
  ConsoleState& s = state();
  if (!s.watcher_installed || s.steps > 0 || ending_under_way()) return;
  detail::statement_check_slow(site);
}

// Without a thread for the watcher the run cannot go on as the user
// expects (no pause, no printer echo): it ends with code 7 at site. From
// here on the services' checks are the console's.
void install_watcher(CallSite site) {
  ConsoleState& s = state();
  if (s.watcher_installed) return;
  s.watcher_installed = true;
  hand_down_service_check(service_check_slow);
  if (!keyboard::install(s.input_console)) fatal_error(messages::code::kOutOfMemory, site);
}

// Handles the requests taken from the flags; returns when nothing is left
// and the run is not paused. A break does not return.
void handle_requests(const CallSite& site) {
  ConsoleState& s = state();
  for (;;) {
    unsigned taken = requests::take_all();
    if (taken & kFrameDue) sink().frame_due();
    if (taken & kEchoToggle) s.printer_echo = !s.printer_echo;
    if (taken & kPauseToggle) requests::set_paused(!paused());
    if (taken & kBreakRequest) {
      requests::set_paused(false);
      report_break(site);
    }
    if (!paused()) return;
    sink().flush();
    keyboard::wait_while_paused();
    requests::clear_pending();
  }
}

// The seam of console_testing.h: the check to break at, and the checks
// counted so far.
unsigned long check_to_break_at = 0;
unsigned long checks_counted = 0;

// Counts a check for the seam and posts the break at the chosen one.
void count_check_for_seam() {
  if (check_to_break_at != 0 && ++checks_counted == check_to_break_at) post_request(kBreakRequest);
}

bool interactive() { return input_is_console() && output_is_console(); }

}  // namespace

bool needs_line_end_before(std::size_t item_length, int column, int w) {
  int k = (column - 1) & 0xFF;  // columns used, modulo 256
  bool fits = item_length <= 255 && k <= w && static_cast<int>(item_length) <= w - k;
  return !fits && k != 0;
}

void start() {
  ConsoleState& s = state();
  if (s.started) return;
  s.started = true;
  // The ending shows the report, the break message and the key prompt
  // through the console, and hands it back (also at an exit from elsewhere).
  set_ending_console({system_output, discard_keys, interactive, wait_for_key, hand_back});
  platform::open_missing_standard_descriptors();
  platform::ignore_write_signals();
  s.input_console = platform::is_terminal(0);
  s.output_console = platform::is_terminal(1);
  display::start();
  s.w = display::width();
  s.r = display::rows();
  // A terminal on standard output that cannot be opened as the display
  // (no name to open it by) gets the tool's bytes as a stream; one whose
  // type knows no control sequences gets the same lines in its glyphs.
  if (s.output_console && display::available() && display::knows_controls()) {
    s.route = Route::screen;
    auto screen = make_screen_route(s.w, s.r);
    s.screen = screen.get();
    s.sink = std::move(screen);
  } else {
    s.route = Route::stream;
    auto stream = s.output_console && display::available() ? std::make_unique<StreamRoute>(1, terminal_text::charset())
                                                           : std::make_unique<StreamRoute>(1);
    s.stream = stream.get();
    s.sink = std::move(stream);
  }
  progress::start();
}

Route route() { return state().route; }
bool input_is_console() { return state().input_console; }
bool output_is_console() { return state().output_console; }
int width() { return state().w; }
int rows() { return state().r; }

void clear_screen(CallSite site) {
  service_check(site);
  sink().clear_screen();
}

void print_text(std::string_view text, CallSite site) {
  service_check(site);
  place(text, site);
}

void print_line(const Text& text, CallSite site) {
  service_check(site);
  place(text, site);
  line_end(site);
}

void print_number(Number x, CallSite site) {
  service_check(site);
  // A count's field is written in place, without a text of its own.
  char field[kPlainFieldBytes];
  if (std::string_view plain = put_plain_number_field(x, field); !plain.empty()) {
    print_text(plain, site);
    return;
  }
  Text text = number_text(x);
  text += ' ';
  print_text(text, site);
}

void print_whole_number(std::int64_t n, CallSite site) {
  if (n > -10000000 && n < 10000000) {
    print_number(static_cast<Number>(n), site);
    return;
  }
  service_check(site);
  Text text = whole_number_text(n);
  text += ' ';
  print_text(text, site);
}

Step::Step(CallSite site) {
  service_check(site);
  ++state().steps;
}

Step::~Step() { --state().steps; }

namespace detail {

// The attention flag is cleared before the pending flag is taken, so a
// request posted in between is taken now and one posted after sets it again.
void statement_check_slow(CallSite site) {
  if (ending_under_way()) return;
  if (!state().watcher_installed) install_watcher(site);
  count_check_for_seam();
  if (requests::take_pending() || paused()) handle_requests(site);
  // The seam keeps the attention flag set, so that no check takes the fast
  // path.
  if (check_to_break_at != 0) check_attention.store(true);
}

}  // namespace detail

void testing::break_at_check(unsigned long n) {
  check_to_break_at = n;
  checks_counted = 0;
  if (n != 0) check_attention.store(true);
}

// Before a route is made (a failure while the console starts) the bytes go
// to standard output as the sort command writes its reports: code page 437,
// or the terminal's glyphs.
void system_output(std::string_view bytes) {
  ConsoleState& s = state();
  if (!s.sink) {
    terminal_text::write(1, bytes);
    return;
  }
  s.sink->system_output(bytes);
}

void discard_keys() { keyboard::discard_pending(state().input_console); }

void wait_for_key() {
  if (state().sink) sink().flush();
  keyboard::wait_for_key();
}

void hand_back() {
  ConsoleState& s = state();
  if (!s.sink) return;
  progress::finish();
  s.sink->hand_back();
  printer_echo::close();
  if (s.watcher_installed) {
    keyboard::remove();
    s.watcher_installed = false;
  }
}

const CommandConsole& for_command() {
  static constexpr CommandConsole c{give_to_command, take_back_from_command, break_requested};
  return c;
}

void give_to_command() {
  sink().give_to_command();
  if (state().watcher_installed) keyboard::suspend();
}

void take_back_from_command(CallSite site) {
  bool on_last_row = sink().take_back_from_command();
  if (state().watcher_installed && !keyboard::resume()) fatal_error(messages::code::kOutOfMemory, site);
  // The interrupt key posted nothing while the command ran; a SIGTERM or
  // SIGHUP that came meanwhile stays pending for the next statement check.
  if (on_last_row) line_end(site);
}

}  // namespace services::console
