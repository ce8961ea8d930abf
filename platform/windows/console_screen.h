// platform/windows/console_screen.h: the console screen buffer drawn
// through the console API; nothing outside platform/ includes this header.
//
// The display writes the few ECMA-48 controls of services/screen_renderer
// and the teletype output (CR, LF, BEL, each code page 437 glyph as UTF-8).
// Escape sequences do not draw correctly in every console (Wine's among
// them), while the console API is exact; so the bytes written to a console
// screen buffer are read here and drawn with WriteConsoleOutputW (every
// glyph as its UTF-16 code unit, in the buffer's own colours),
// ScrollConsoleScreenBufferW and the cursor calls. Understood: ESC[r;cH,
// ESC[H, ESC[2J, ESC[0m, ESC[t;br, ESC[r, ESC[?25l, ESC[?25h, ESC D,
// ESC[6n (answered through read_reply), CR, LF, BEL. Coordinates are
// relative to the console's window.
#pragma once

#include <cstddef>

#include "platform/windows/win32_calls.h"

namespace platform::win32 {

bool is_screen_buffer(HANDLE h);

// Draws bytes on the screen buffer h; 0 or the error of the console call.
Error draw_on_console(HANDLE h, const char* bytes, std::size_t size);

// The answer to a cursor position request not yet read, if any.
bool reply_pending();
std::size_t read_reply(char* buffer, std::size_t size);

}  // namespace platform::win32
