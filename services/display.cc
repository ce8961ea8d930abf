// services/display.cc: the controlling terminal as the tool's display.

#include "services/display.h"

#include <string_view>

#include "platform/files.h"
#include "platform/terminal.h"

namespace services::display {
namespace {

// Process-wide state of one terminal: start sets descriptor and size, then clear and hand_back
// send control sequences, which are dropped while no terminal is open.
int tty_fd = -1;
int w = 80;
int r = 25;
bool taken_over = false;

void send(std::string_view bytes) {
  if (tty_fd >= 0) (void)platform::write_fully(tty_fd, bytes.data(), bytes.size());
}

}  // namespace

int width_for(int columns) { return columns == 40 ? 40 : 80; }
// Only exact matches count: 60 rows give 25, not 50.
int rows_for(int n) { return (n == 43 || n == 50) ? n : 25; }

void start() {
  platform::Result<int> t = platform::open_controlling_terminal();
  if (!t.ok()) return;
  tty_fd = t.value;
  platform::Result<platform::TerminalSize> size = platform::terminal_size(tty_fd);
  // When the size cannot be read, 80 by 25 stays and the terminal is still used.
  if (size.ok()) {
    w = width_for(size.value.columns);
    r = rows_for(size.value.rows);
  }
}

bool available() { return tty_fd >= 0; }
int fd() { return tty_fd; }
int width() { return w; }
int rows() { return r; }

void clear() {
  if (tty_fd < 0) return;
  if (!taken_over) {
    taken_over = true;
    send("\x1b[?25l");
  }
  // Attributes go first, since many terminals erase with the current background colour.
  send("\x1b[0m\x1b[H\x1b[2J");
}

void hand_back() {
  if (!taken_over) return;
  // A repeated call sends nothing; a later clear hides the cursor again.
  taken_over = false;
  send("\x1b[0m\x1b[?25h");
}

}  // namespace services::display
