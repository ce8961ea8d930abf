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

// Character sets a terminal may expect the glyphs in.
enum class Charset {
  utf8,    // every glyph as above
  latin1,  // ISO 8859-1: the glyphs it has as its bytes, every other one '?'
  latin9,  // ISO 8859-15: the same with its own table (no ½, ¼, ¤, ...)
  ascii,   // any other character set: the ASCII glyphs, every other one '?'
};

// The character set that a locale's codeset name (nl_langinfo(CODESET):
// "UTF-8", "ISO-8859-15", ...; case, '-' and '_' do not matter) asks for.
// The C and POSIX locales' "ANSI_X3.4-1968" counts as UTF-8: such a locale
// mostly runs on a UTF-8 terminal whose user never set one.
Charset charset_of_codeset(std::string_view codeset);

// The glyph of a code page 437 byte in charset: the UTF-8 glyph, or the
// byte of the same character in an 8-bit set, else '?'.
std::string_view glyph_in(unsigned char byte, Charset charset);

// Code page 437 text as a terminal of charset shows it: every byte as its
// glyph, except CR, LF and tab, which stay as they are so that lines and
// tab stops work.
std::string to_charset(std::string_view cp437, Charset charset);

}  // namespace messages
