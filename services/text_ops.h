// services/text_ops.h: the text operations of the tool: the argument text,
// case and trimming, prefix, tail, search and joining.
//
// Texts are values: every operation takes its arguments as views and gives
// a new text; nothing is changed in place and no state is kept between
// calls. Bytes are compared and moved exactly as they are; only the ASCII
// letters A to Z are ever changed (by to_lower). Equality of two texts is
// the equality of Text itself: same length and same bytes.
//
// Character counts and positions are Numbers (single precision), rounded to
// whole numbers first by round_to_whole (services/numbers.h), which ends
// the run with code 6 outside -32768 to 32767.
//
// Failures end the run through fatal_error with the caller's call site:
// code 5 for a count or position out of range and a joined text longer than
// kMaxTextLength, code 14 when memory for a new text cannot be had (the
// allocation throws std::bad_alloc; the tool has no fixed text store, so
// this is the only way a text does not fit).
//
// left_part and tail_from run once per log line: they copy only the bytes
// they give, and left_part of a short prefix (the seven bytes of a marker)
// fits the string's inline buffer, so it allocates nothing.
#pragma once

#include <string_view>

#include "services/call_site.h"
#include "services/numbers.h"
#include "services/text.h"

namespace services {

// The argument text from the command tail. On this system the command tail
// is the program's arguments joined by single blanks and cut to 126 bytes
// (tool/command_line.h); it stands for the text that followed the program
// name on the command line. Leading blanks are skipped, the tail is cut at
// its first carriage return or NUL byte, lower-cased and trimmed of blanks
// at both ends. Tabs and other control bytes stay, also at the ends.
Text normalise_argument(std::string_view command_tail, CallSite site = CallSite::current());

// A to Z become a to z; no other byte changes (umlauts stay as they are).
Text to_lower(std::string_view text, CallSite site = CallSite::current());

// Without leading / trailing blanks (0x20 only; tabs stay).
Text trim_left(std::string_view text, CallSite site = CallSite::current());
Text trim_right(std::string_view text, CallSite site = CallSite::current());

// The first n bytes; the whole text when n is at or above its length, the
// empty text for 0. n below 0 (after rounding) is code 5.
Text left_part(std::string_view text, Number n, CallSite site = CallSite::current());

// The bytes from the 1-based position start to the end; the empty text when
// start lies beyond the end. start below 1 (after rounding) is code 5.
Text tail_from(std::string_view text, Number start, CallSite site = CallSite::current());

// The 1-based position of the leftmost occurrence of what in text, compared
// byte for byte; 0 when there is none and always 0 for an empty text. An
// empty what is found at 1 in a non-empty text.
int find_text(std::string_view text, std::string_view what);

// a followed by b. A result longer than kMaxTextLength is code 5.
Text concat(std::string_view a, std::string_view b, CallSite site = CallSite::current());
// The same joined into `joined`, reusing its storage (neither part may lie
// in it): for a text made anew for every entry.
void concat_into(Text& joined, std::string_view a, std::string_view b, CallSite site = CallSite::current());

}  // namespace services
