// tool/formats.cc: byte comparisons and the count line split of the file
// formats.

#include "tool/formats.h"

#include <cstring>

namespace tool::formats {

std::string_view entry_name_view(std::string_view line) {
  if (line.size() <= kMarkerPrefix.size()) return {};
  return line.substr(kMarkerPrefix.size());
}

Text entry_name(std::string_view line) { return Text(entry_name_view(line)); }

bool is_separator(std::string_view line, std::string_view separator) { return line == separator; }

// find_text(line, " ="), by the blanks of the line: a count line has few
// before its " =", and a name none.
int count_separator_position(std::string_view line) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  for (const char* p = begin; p < end;) {
    const auto* blank = static_cast<const char*>(std::memchr(p, kCountSeparator[0], static_cast<std::size_t>(end - p)));
    if (blank == nullptr || blank + 1 >= end) return 0;
    if (blank[1] == kCountSeparator[1]) return static_cast<int>(blank - begin) + 1;
    p = blank + 1;
  }
  return 0;
}

CountLine split_count_line(std::string_view line) {
  int position = count_separator_position(line);
  if (position == 0) return {};
  std::size_t at = static_cast<std::size_t>(position - 1);
  CountLine parts;
  parts.position = at + 1;
  parts.key = Text(line.substr(0, at));
  parts.head = Text(line.substr(0, at + kCountSeparator.size()));
  parts.after = Text(line.substr(at + kCountSeparator.size()));
  return parts;
}

}  // namespace tool::formats
