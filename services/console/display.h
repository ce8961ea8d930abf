// services/console/display.h: the display: the controlling terminal as the tool's
// text screen of W columns and R rows.
//
// The display is the controlling terminal (/dev/tty), also when standard
// output is redirected: W and R are read from it, clear_screen blanks it and
// the cursor is hidden from its first use to the end of the run. Without a
// controlling terminal, a terminal on standard output serves instead; without
// either, W is 80, R is 25 and nothing is drawn.
//
// A terminal whose type knows no control sequences (TERM unset, empty or
// "dumb") is never sent one: clearing it, taking it over and handing it back
// send nothing, and it is not asked for its cursor.
//
// The display has its own open file description, set non-blocking, so that
// the screen route can skip frames while the terminal is busy; send waits for
// room and delivers everything. Write failures are not reported: after the
// first one (a hung-up terminal) nothing more is sent.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace services::display {

// Opens the display, if there is one, and reads its size.
void start();
bool available();
// Whether the display's terminal type knows control sequences.
bool knows_controls();
int width();  // W: 40 on a 40-column terminal, else 80
int rows();   // R: 43 or 50 on a terminal of that many rows, else 25
// The terminal's own size (W x R without a display).
int terminal_columns();
int terminal_rows();

// W and R for a terminal of the given size.
int width_for(int columns);
int rows_for(int rows);

// Takes the display over at its first use: the cursor hidden.
void take_over();
bool taken_over();
// Blanks the whole display, cursor at the top left (the stream route's
// clear_screen); takes the display over.
void clear();
// Hands the display back if it was taken over: the bytes given first (the
// screen route's cursor placement), then rendition reset and cursor visible.
void hand_back(std::string_view before = {});

// Sends every byte, waiting while the terminal is busy.
void send(std::string_view bytes);
// Sends what the terminal takes without waiting; returns the count taken.
// When the display is gone, everything counts as taken.
std::size_t send_some(std::string_view bytes);

struct CursorReport {
  int row = 0;
  int column = 0;
};
// Asks the terminal where its cursor is (DSR, ESC [ 6 n) and waits a short
// time for the reply; nothing when there is no reply. A terminal that never
// answered is not asked again.
std::optional<CursorReport> cursor_position();
// The first cursor report (ESC [ row ; column R) in bytes, other bytes
// before it skipped.
std::optional<CursorReport> parse_cursor_report(std::string_view bytes);

}  // namespace services::display
