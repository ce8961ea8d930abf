// services/console/display.cc: the controlling terminal as the tool's display.

#include "services/console/display.h"

#include <string>

#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/terminal.h"

namespace services::display {
namespace {

// The first request gets the longer wait because nothing yet shows that this terminal replies;
// once a report has arrived, later requests use the shorter one.
constexpr int kFirstReplyTimeoutMs = 500;
constexpr int kReplyTimeoutMs = 200;

// One instance serves the whole process. The size defaults stand whenever no terminal opens or its
// size can't be read, so width() and rows() are usable in every case.
struct DisplayState {
  int fd = -1;
  int w = 80;
  int r = 25;
  int columns = 80;
  int rows = 25;
  bool taken_over = false;
  bool gone = false;          // a write failed: nothing more is sent
  bool answered = false;      // the terminal answered a cursor request
  bool silent = false;        // it did not: no more requests
  bool plain = false;         // the terminal type knows no control sequences
};

DisplayState& state() {
  static DisplayState s;
  return s;
}

bool usable() { return state().fd >= 0 && !state().gone; }

// When standard output is no terminal either, the failed first result is returned as it is, so
// start() has a single result to test.
platform::Result<int> open_display() {
  platform::Result<int> t = platform::open_controlling_terminal();
  if (t.ok() || !platform::is_terminal(1)) return t;
  return platform::open_terminal_of(1);
}

// Reads the reply to a cursor request until it is complete or time runs out.
std::optional<CursorReport> read_reply(int fd, int timeout_ms) {
  std::string reply;
  // Time is counted in rounds of 10 ms, not by a clock: 200 ms allows at most 20 rounds. A failed
  // wait or read also uses up a round, so a broken descriptor can't loop forever.
  for (int waited = 0; waited < timeout_ms; waited += 10) {
    platform::Result<bool> ready = platform::wait_readable(fd, 10);
    if (!ready.ok() || !ready.value) continue;
    char buffer[64];
    platform::Result<std::size_t> n = platform::read_some(fd, buffer, sizeof buffer);
    if (!n.ok() || n.value == 0) continue;
    // A report may arrive split over several reads, so the pieces are joined and the whole is
    // parsed again each time.
    reply.append(buffer, n.value);
    if (std::optional<CursorReport> report = parse_cursor_report(reply)) return report;
  }
  return std::nullopt;
}

}  // namespace

// Only exactly 40 columns gives 40: a terminal of 39 or 132 columns is treated as 80 wide.
int width_for(int columns) { return columns == 40 ? 40 : 80; }
int rows_for(int n) { return (n == 43 || n == 50) ? n : 25; }

void start() {
  DisplayState& s = state();
  if (s.fd >= 0) return;
  platform::Result<int> t = open_display();
  if (!t.ok()) return;
  s.fd = t.value;
  s.plain = !platform::terminal_knows_controls();
  (void)platform::set_nonblocking(s.fd);
  platform::Result<platform::TerminalSize> size = platform::terminal_size(s.fd);
  // Both dimensions must be positive, or all four defaults stay; a half-known size is not used.
  if (size.ok() && size.value.columns > 0 && size.value.rows > 0) {
    s.columns = size.value.columns;
    s.rows = size.value.rows;
    s.w = width_for(s.columns);
    s.r = rows_for(s.rows);
  }
}

bool available() { return state().fd >= 0; }
bool knows_controls() { return !state().plain; }
int width() { return state().w; }
int rows() { return state().r; }
int terminal_columns() { return state().columns; }
int terminal_rows() { return state().rows; }

void send(std::string_view bytes) {
  if (!usable() || bytes.empty()) return;
  if (platform::write_fully(state().fd, bytes.data(), bytes.size()).failed()) state().gone = true;
}

std::size_t send_some(std::string_view bytes) {
  // Reporting everything as taken lets a caller that advances by the count finish instead of
  // retrying.
  if (!usable()) return bytes.size();
  platform::Result<std::size_t> n = platform::write_some(state().fd, bytes.data(), bytes.size());
  if (n.ok()) return n.value;
  if (n.error.may_try_again) return 0;  // the terminal takes nothing now
  state().gone = true;
  return bytes.size();
}

void take_over() {
  DisplayState& s = state();
  if (s.taken_over || s.fd < 0 || s.plain) return;
  s.taken_over = true;
  send("\x1b[?25l");
}

bool taken_over() { return state().taken_over; }

void clear() {
  if (!available() || state().plain) return;
  take_over();
  // Rendition is reset before erasing because many terminals fill erased cells with the current
  // background. The cursor is moved separately, since ESC [ 2 J leaves it where it is.
  send("\x1b[0m\x1b[H\x1b[2J");
}

void hand_back(std::string_view before) {
  DisplayState& s = state();
  if (!s.taken_over) return;
  // Clearing the flag makes a second call send nothing, and lets take_over() hide the cursor again
  // later.
  s.taken_over = false;
  send(std::string(before) + "\x1b[0m\x1b[?25h");
}

std::optional<CursorReport> cursor_position() {
  DisplayState& s = state();
  if (!usable() || s.silent || s.plain) return std::nullopt;
  platform::Result<platform::TerminalModes> modes = platform::TerminalModes::read(s.fd);
  if (!modes.ok()) return std::nullopt;
  (void)modes.value.for_terminal_reply().apply(s.fd);
  send("\x1b[6n");
  std::optional<CursorReport> report = read_reply(s.fd, s.answered ? kReplyTimeoutMs : kFirstReplyTimeoutMs);
  (void)modes.value.apply(s.fd);
  if (report) s.answered = true;
  else if (!s.answered) s.silent = true;
  return report;
}

// For "x", ESC, "[12;40R" the result is row 12, column 40. An unfinished "ESC [12;4" gives
// nothing, which keeps read_reply() collecting.
std::optional<CursorReport> parse_cursor_report(std::string_view bytes) {
  for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
       start = bytes.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    int numbers[2] = {0, 0};
    int which = 0;
    bool digits = false;
    for (; i < bytes.size(); ++i) {
      char c = bytes[i];
      // The bound prevents integer overflow: 9999 still accepts a digit and can become 99999, but
      // a further digit stops the scan and this candidate is rejected.
      if (c >= '0' && c <= '9' && numbers[which] < 10000) {
        numbers[which] = numbers[which] * 10 + (c - '0');
        digits = true;
      } else if (c == ';' && which == 0 && digits) {
        which = 1;
        // Reset so that the column needs a digit of its own; "12;R" is refused.
        digits = false;
      } else {
        break;
      }
    }
    if (i < bytes.size() && bytes[i] == 'R' && which == 1 && digits && numbers[0] > 0 && numbers[1] > 0)
      return CursorReport{numbers[0], numbers[1]};
  }
  return std::nullopt;
}

}  // namespace services::display
