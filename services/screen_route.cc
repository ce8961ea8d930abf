// services/screen_route.cc: the screen route.

#include "services/screen_route.h"

#include "services/stream_route.h"

namespace services::console {

std::unique_ptr<ConsoleRoute> make_screen_route(int fd, int, int) { return std::make_unique<StreamRoute>(fd); }

}  // namespace services::console
