// services/console/screen_route.cc: the screen route: model, frames and the display.

#include "services/console/screen_route.h"

#include <string>

#include "messages/cp437.h"
#include "platform/alarm.h"
#include "services/console/requests.h"
#include "services/console/display.h"
#include "services/console/keyboard.h"
#include "services/console/screen_model.h"
#include "services/console/screen_renderer.h"
#include "services/terminal_text.h"

namespace services::console {
namespace {

// Runs as a signal handler: only asks the statement check for a frame.
void on_frame_alarm(int) { post_request(kFrameDue); }

// Before the display is taken over, the system's console output appears at
// the terminal's cursor as it would on any terminal: glyphs, with CR and LF
// left to the terminal.
std::string teletype_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') out += c;
    else out += messages::glyph_in(static_cast<unsigned char>(c), terminal_text::charset());
  }
  return out;
}

}  // namespace

ScreenRoute::ScreenRoute(int w, int r)
    : model_(w, r),
      renderer_(w, r, display::terminal_columns(), display::terminal_rows(), terminal_text::charset()) {
  platform::install_alarm_handler(on_frame_alarm);
}

ScreenRoute::~ScreenRoute() { platform::disarm_alarm(); }

void ScreenRoute::line_end() {
  take_over();
  model_.new_line();
  changed();
}

void ScreenRoute::system_output(std::string_view bytes) {
  if (!display::taken_over()) {
    display::send(teletype_bytes(bytes));
    return;
  }
  model_.system_output(bytes);
  sync();
}

void ScreenRoute::clear_screen() {
  take_over();
  model_.clear();
  changed();
}

void ScreenRoute::flush() { sync(); }

void ScreenRoute::hand_back() {
  platform::disarm_alarm();
  frame_armed_ = false;
  if (!display::taken_over()) return;
  sync();
  display::hand_back(renderer_.hand_back(model_));
  taken_over_ = false;
}

void ScreenRoute::give_to_command() {
  platform::disarm_alarm();
  frame_armed_ = false;
  if (!display::taken_over()) return;
  sync();
  shown_at_ = renderer_.terminal_cursor(model_);
  display::send(renderer_.show_cursor(model_));
}

bool ScreenRoute::take_back_from_command() {
  if (!display::taken_over()) return false;
  if (std::optional<display::CursorReport> at = display::cursor_position()) {
    screen::Position reported{at->row, at->column};
    // Where the cursor was shown means the command did not move it: the
    // console's own cursor (perhaps a full line) is kept.
    if (!(reported == shown_at_)) {
      screen::Position p = renderer_.model_cursor(reported);
      model_.place_cursor(p.row, p.column);
    }
  }
  std::string restore;
  renderer_.after_command(restore);
  display::send(restore);
  return model_.row() >= model_.rows();
}

void ScreenRoute::frame_due() {
  frame_armed_ = false;
  draw_frame();
}

void ScreenRoute::take_over_display() {
  display::take_over();
  taken_over_ = display::taken_over();
}

void ScreenRoute::arm_frame() {
  frame_armed_ = true;
  platform::arm_alarm(kFrameIntervalMs);
}

void ScreenRoute::check_lost_output() {
  if (!keyboard::take_output_lost()) return;
  pending_.clear();
  renderer_.forget_terminal();
}

// Sends what the terminal takes now; whatever stays waits for the next frame.
void ScreenRoute::send_pending() {
  std::size_t n = display::send_some(pending_);
  pending_.erase(0, n);
}

// A frame, unless the terminal still has the last one to take.
void ScreenRoute::draw_frame() {
  check_lost_output();
  if (!pending_.empty()) send_pending();
  if (pending_.empty()) {
    renderer_.render(model_, model_.take_changes(), pending_);
    send_pending();
  }
  if (!pending_.empty()) changed();
}

// The terminal exactly up to date, waiting as long as it needs.
void ScreenRoute::sync() {
  if (!display::taken_over()) return;
  check_lost_output();
  renderer_.render(model_, model_.take_changes(), pending_);
  display::send(pending_);
  pending_.clear();
}

std::unique_ptr<ScreenRoute> make_screen_route(int w, int r) { return std::make_unique<ScreenRoute>(w, r); }

}  // namespace services::console
