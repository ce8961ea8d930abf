// services/console/screen_route.h: the console's screen route on a terminal.
//
// The route keeps the text display in memory (services/console/screen_model.h) and
// draws it on the display terminal (services/console/display.h) through the renderer
// (services/console/screen_renderer.h). Drawing happens in frames: printing only
// changes the model and asks for a frame a few milliseconds later; a frame
// is skipped while the terminal has not taken the last one, so a fast run is
// never held back by a slow terminal. At every wait (flush: the key prompt,
// a pause), before a command and at the end the terminal is brought exactly
// up to date. The display is taken over at its first use: cleared, cursor
// hidden, scrolling region rows 1 to R - 1; it is handed back with the
// cursor visible at the console's cursor.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/console/console_route.h"
#include "services/console/screen_model.h"
#include "services/console/screen_renderer.h"

namespace services::console {

// The route is final and its column and put are in line, so that the
// console's placement of every item calls them directly.
class ScreenRoute final : public ConsoleRoute {
 public:
  ScreenRoute(int w, int r);
  ~ScreenRoute() override;
  ScreenRoute(const ScreenRoute&) = delete;
  ScreenRoute& operator=(const ScreenRoute&) = delete;

  int column() const override { return model_.column(); }

  void put(std::string_view bytes) override {
    take_over();
    model_.put(bytes);
    changed();
  }

  void line_end() override;
  void system_output(std::string_view bytes) override;
  void clear_screen() override;
  void flush() override;
  void hand_back() override;
  void give_to_command() override;
  bool take_back_from_command() override;
  void frame_due() override;

 private:
  // Called for every item: the display's state is asked only until it is
  // taken over.
  void take_over() {
    if (!taken_over_) take_over_display();
  }
  void take_over_display();
  // Printing changed the model: a frame follows shortly.
  void changed() {
    if (!frame_armed_) arm_frame();
  }
  void arm_frame();
  void check_lost_output();
  void send_pending();
  void draw_frame();
  void sync();

  screen::ScreenModel model_;
  screen::ScreenRenderer renderer_;
  std::string pending_;  // rendered bytes the terminal has not taken yet
  bool frame_armed_ = false;
  bool taken_over_ = false;  // display::taken_over() since the last take_over
  screen::Position shown_at_;
};

// The screen route for a display of W columns and R rows.
std::unique_ptr<ScreenRoute> make_screen_route(int w, int r);

// Milliseconds between the first change after a frame and the next frame.
inline constexpr int kFrameIntervalMs = 15;

}  // namespace services::console
