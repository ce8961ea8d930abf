// tool/formats.cc: byte comparisons and the count line split of the file
// formats.

#include "tool/formats.h"

#include "services/text_ops.h"

namespace tool::formats {

std::string_view entry_name_view(std::string_view line) {
  // The prefix itself is not tested here; the length check keeps substr from throwing on a shorter
  // line.
  if (line.size() <= kMarkerPrefix.size()) return {};
  return line.substr(kMarkerPrefix.size());
}

Text entry_name(std::string_view line) { return Text(entry_name_view(line)); }

bool is_separator(std::string_view line, std::string_view separator) { return line == separator; }

int count_separator_position(std::string_view line) { return services::find_text(line, kCountSeparator); }

CountLine split_count_line(std::string_view line) {
  int position = count_separator_position(line);
  // Must leave before the subtraction: 0 - 1 cast to size_t would be huge and substr would throw.
  if (position == 0) return {};
  // Back to a 0-based offset: "a.txt =3" has position 6, so at is 5, head "a.txt =" and after "3".
  std::size_t at = static_cast<std::size_t>(position - 1);
  CountLine parts;
  parts.position = at + 1;
  parts.key = Text(line.substr(0, at));
  parts.head = Text(line.substr(0, at + kCountSeparator.size()));
  parts.after = Text(line.substr(at + kCountSeparator.size()));
  return parts;
}

}  // namespace tool::formats
