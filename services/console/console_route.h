// services/console/console_route.h: what a console route does with placed items.
//
// The console (services/console/console.cc) applies the item placement rule and the
// statement check; a route turns the placed bytes into output. The stream
// route writes them to standard output; the screen route keeps the text
// display and draws it on the terminal.
#pragma once

#include <string_view>

namespace services::console {

class ConsoleRoute {
 public:
  virtual ~ConsoleRoute() = default;

  // c of the placement rule: the cursor column (1..W+1) or the 8-bit stream
  // column (0..255).
  virtual int column() const = 0;
  // The bytes of one item, by the route's byte rules.
  virtual void put(std::string_view bytes) = 0;
  // The line end, code 13.
  virtual void line_end() = 0;
  // The system's console output: the report, the break message, the prompt.
  virtual void system_output(std::string_view bytes) = 0;
  // clear_screen.
  virtual void clear_screen() = 0;
  // Everything written so far reaches its device.
  virtual void flush() = 0;
  // The run ends: the display is handed back as it was found.
  virtual void hand_back() = 0;
  // A command is about to run / has run. take_back returns true when the
  // terminal's cursor stands on row R, so the console writes a line end.
  virtual void give_to_command() = 0;
  virtual bool take_back_from_command() = 0;
  // The time for drawing a frame of what was written has come (a route that
  // draws in frames asked for it); nothing else is due.
  virtual void frame_due() {}
};

}  // namespace services::console
