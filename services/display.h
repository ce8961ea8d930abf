// services/display.h: the display: the controlling terminal as the tool's
// text screen of W columns and R rows.
//
// The display is the controlling terminal (/dev/tty), also when standard
// output is redirected: W and R are read from it, clear_screen blanks it and
// the cursor is hidden from its first use to the end of the run. Without a
// controlling terminal W is 80, R is 25 and clearing does nothing.
#pragma once

namespace services::display {

// Opens the controlling terminal, if there is one, and reads its size.
void start();
bool available();
int fd();  // -1 without a controlling terminal
int width();
int rows();

// W and R for a terminal of the given size.
int width_for(int columns);
int rows_for(int rows);

// Blanks the display and puts its cursor at the top left; the first call
// takes the display over (cursor hidden).
void clear();
// Hands the display back if it was taken over: attributes and scrolling
// region reset, cursor visible.
void hand_back();

}  // namespace services::display
