// services/terminal_text.h: code page 437 text for the user's terminal.
//
// The system's texts are code page 437 bytes. A file or a pipe gets exactly
// those bytes. A terminal gets them as the user's locale expects: each glyph
// in the locale's character set (UTF-8, ISO 8859-1, ISO 8859-15, else ASCII
// with '?' for what it lacks; see messages/cp437.h). The screen route draws
// its cells the same way, so a message, the help and the screen agree.
#pragma once

#include <string>
#include <string_view>

#include "messages/cp437.h"

namespace services::terminal_text {

// The character set of the locale, read once.
messages::Charset charset();

// cp437 as fd takes it: for charset() when fd is a terminal, unchanged
// otherwise.
std::string for_descriptor(int fd, std::string_view cp437);

// Writes for_descriptor(fd, cp437) to fd; a failure is not reported (there
// is nowhere left to report it).
void write(int fd, std::string_view cp437);

}  // namespace services::terminal_text
