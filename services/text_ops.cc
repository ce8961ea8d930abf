// services/text_ops.cc: the text operations.

#include "services/text_ops.h"

#include <cstring>
#include <new>

#include "messages/codes.h"
#include "services/ending.h"
#include "services/statement_check.h"

namespace services {
namespace {

using messages::code::kIllegalFunctionCall;
using messages::code::kOutOfStringSpace;

// A new text of the given bytes. Running out of memory for it ends the run
// with code 14 instead of escaping as an exception.
Text new_text(std::string_view bytes, const CallSite& site) {
  try {
    return Text(bytes);
  } catch (const std::bad_alloc&) {
    fatal_error(kOutOfStringSpace, site);
  }
}

// A text of blanks alone has no first non-blank byte, so npos has to be caught before substr,
// which throws when it starts past the end.
std::string_view skip_leading_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view without_trailing_blanks(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

void lower_in_place(Text& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

}  // namespace

Text normalise_argument(std::string_view command_tail, CallSite site) {
  service_check(site);
  std::string_view tail = skip_leading_blanks(command_tail);
  // The length 2 is given because a view made from the bare literal would stop at its NUL and
  // search for the carriage return alone. With neither byte present, npos makes substr keep the
  // whole tail.
  tail = tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
  Text argument = to_lower(tail, site);
  // The text from trim_right is a temporary that lives until the end of this statement, long
  // enough for trim_left to copy out of its view. "  AB \rX" has become "ab " by here and leaves
  // as "ab".
  return trim_left(trim_right(argument, site), site);
}

Text to_lower(std::string_view text, CallSite site) {
  service_check(site);
  Text lower = new_text(text, site);
  lower_in_place(lower);
  return lower;
}

Text trim_left(std::string_view text, CallSite site) {
  service_check(site);
  return new_text(skip_leading_blanks(text), site);
}

Text trim_right(std::string_view text, CallSite site) {
  service_check(site);
  return new_text(without_trailing_blanks(text), site);
}

Text left_part(std::string_view text, Number n, CallSite site) {
  service_check(site);
  int count = round_to_whole(n, site);
  if (count < 0) fatal_error(kIllegalFunctionCall, site);
  // A negative count must not get this far: the cast would turn it into a huge length and give the
  // whole text. A count above the length is cut by substr itself.
  return new_text(text.substr(0, static_cast<std::size_t>(count)), site);
}

Text tail_from(std::string_view text, Number start, CallSite site) {
  service_check(site);
  int position = round_to_whole(start, site);
  if (position < 1) fatal_error(kIllegalFunctionCall, site);
  std::size_t offset = static_cast<std::size_t>(position) - 1;
  // Position 3 of "ab" is offset 2, already past the last byte. An empty text ends here for every
  // valid position.
  if (offset >= text.size()) return Text();
  return new_text(text.substr(offset), site);
}

// By the places of what's first byte (memchr), then the rest compared: the
// count lines are searched for " =" this way, and they have few blanks.
int find_text(std::string_view text, std::string_view what) {
  // Tested before the empty what, so that two empty texts give 0 and not 1.
  if (text.empty()) return 0;
  if (what.empty()) return 1;
  // Keeps the unsigned subtraction below from wrapping.
  if (what.size() > text.size()) return 0;
  const char* begin = text.data();
  const char* last = begin + (text.size() - what.size());  // the last place what can start
  for (const char* p = begin; p <= last; ++p) {
    // Searching only up to last keeps the comparison of the rest inside text. For " =" in "A =3",
    // last is offset 2, the blank is met at offset 1 and the result is 2.
    p = static_cast<const char*>(std::memchr(p, what[0], static_cast<std::size_t>(last - p) + 1));
    if (p == nullptr) return 0;
    if (std::string_view(p + 1, what.size() - 1) == what.substr(1)) return static_cast<int>(p - begin) + 1;
  }
  return 0;
}

void concat_into(Text& joined, std::string_view a, std::string_view b, CallSite site) {
  service_check(site);
  if (a.size() + b.size() > kMaxTextLength) fatal_error(kIllegalFunctionCall, site);
  joined.clear();
  try {
    // Once the room is reserved, the two appends need no more memory and can stand outside the
    // try.
    joined.reserve(a.size() + b.size());
  } catch (const std::bad_alloc&) {
    fatal_error(kOutOfStringSpace, site);
  }
  joined.append(a);
  joined.append(b);
}

Text concat(std::string_view a, std::string_view b, CallSite site) {
  Text joined;
  concat_into(joined, a, b, site);
  return joined;
}

}  // namespace services
