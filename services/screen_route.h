// services/screen_route.h: the console's screen route on a terminal.
#pragma once

#include <memory>

#include "services/console_route.h"

namespace services::console {

// The screen route drawing on terminal descriptor fd, W columns, R rows.
std::unique_ptr<ConsoleRoute> make_screen_route(int fd, int w, int r);

}  // namespace services::console
