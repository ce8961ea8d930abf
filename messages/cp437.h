// messages/cp437.h: code page 437, the character set of every text the tool
// shows or stores.
//
// The German texts are written readably (UTF-8) in the source and converted
// to their code page 437 bytes here, in one place. The screen renderer uses
// the other direction: every byte value has a glyph, control range included.
#pragma once

#include <string>
#include <string_view>

namespace messages {

// Converts UTF-8 text made of characters that code page 437 has into its
// code page 437 bytes. A character it lacks is a programming error and
// aborts.
std::string to_cp437(std::string_view utf8);

// The glyph of a code page 437 byte, as UTF-8. Byte 0 is shown as a blank,
// bytes 1 to 31 and 127 as their display glyphs (smiley, heart, ..., house).
std::string_view glyph_utf8(unsigned char byte);

}  // namespace messages
