// platform/windows/locale_windows.cc: Windows implementation of
// platform/locale.h.
//
// The screen is drawn through the console API from UTF-8 glyphs
// (platform/windows/console_screen_windows.cc), and messages to a console go
// out as UTF-16: whatever the console's code page, the texts for a terminal
// are made in UTF-8, and the console draws every glyph itself, so its type
// always knows the screen's controls.

#include "platform/locale.h"

namespace platform {

std::string locale_codeset() { return "UTF-8"; }

bool terminal_knows_controls() { return true; }

}  // namespace platform
