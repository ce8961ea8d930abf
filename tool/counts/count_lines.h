// tool/counts/count_lines.h: a count line as the stores compare and rewrite
// it, and the count files of a pass, the same for every store.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/numbers.h"
#include "services/text.h"
#include "tool/formats.h"

namespace tool::counts {

inline constexpr int kCounts = formats::kCountsFile;
inline constexpr int kUpdatedCounts = formats::kUpdatedCountsFile;

// Whether the count line's key (the bytes before its " =" at `position`)
// is `name`.
inline bool key_equals(std::string_view count_line, int position, const services::Text& name) {
  return count_line.substr(0, static_cast<std::size_t>(position - 1)) == name;
}

// The text after a count line's " =" at `position`.
inline std::string_view after_separator(std::string_view count_line, int position) {
  return count_line.substr(static_cast<std::size_t>(position) + 1);
}

// The count line rewritten after a decision: the same key and " =",
// followed by the count less one as bare digits.
services::Text rewritten(const services::Text& count_line, int position, services::Number less_one);
// The count line rewritten after a decision on a count held exactly.
services::Text rewritten_exact(const services::Text& count_line, int position, std::int64_t less_one);

// Closes the previous entry's count files, and opens them for this entry's
// pass: the counts as input, the updated counts as output.
void close_pass_files();
void open_pass_files();

// The second entry is where the file store first replaces the count file:
// a count file that cannot be written fails there, as it would.
void reserve_counts_file();

}  // namespace tool::counts
