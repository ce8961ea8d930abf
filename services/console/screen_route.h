// services/console/screen_route.h: the console's screen route on a terminal.
//
// The route keeps the text display in memory (services/screen_model.h) and
// draws it on the display terminal (services/display.h) through the renderer
// (services/screen_renderer.h). Drawing happens in frames: printing only
// changes the model and asks for a frame a few milliseconds later; a frame
// is skipped while the terminal has not taken the last one, so a fast run is
// never held back by a slow terminal. At every wait (flush: the key prompt,
// a pause), before a command and at the end the terminal is brought exactly
// up to date. The display is taken over at its first use: cleared, cursor
// hidden, scrolling region rows 1 to R - 1; it is handed back with the
// cursor visible at the console's cursor.
#pragma once

#include <memory>

#include "services/console/console_route.h"

namespace services::console {

// The screen route for a display of W columns and R rows.
std::unique_ptr<ConsoleRoute> make_screen_route(int w, int r);

// Milliseconds between the first change after a frame and the next frame.
inline constexpr int kFrameIntervalMs = 15;

}  // namespace services::console
