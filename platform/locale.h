// platform/locale.h: what the user's terminal expects: the character set of
// the locale and whether the terminal type knows control sequences.
#pragma once

#include <string>

namespace platform {

// The character set of the locale the environment names for character
// classes (LC_ALL, LC_CTYPE, LANG), as nl_langinfo(CODESET) spells it
// ("UTF-8", "ISO-8859-15", "ANSI_X3.4-1968" for C and POSIX). The process's
// own locale is not changed. A locale that is not installed is taken by the
// codeset in its name ("de_DE.ISO-8859-15@euro"), else counts as C.
std::string locale_codeset();

// Whether TERM names a terminal that knows control sequences: false when
// TERM is unset, empty or "dumb" (an editor's shell buffer, a plain
// teletype), true otherwise.
bool terminal_knows_controls();

}  // namespace platform
