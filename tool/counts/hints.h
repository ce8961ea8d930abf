// tool/counts/hints.h: what the name scan and the name count tell the count
// store ahead of the shrink, for its look ahead and its table's size: hints
// only, which no result depends on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tool::counts {

// The entry names noted for the look ahead: at most this many, 4 MiB of
// hashes.
inline constexpr std::size_t kNotedEntries = std::size_t{1} << 20;

class Hints {
 public:
  // The name scan notes each entry's name in the order it meets them, for
  // the look ahead of the shrink's lookups. At most kNotedEntries are
  // noted; the entries after them are looked ahead for one at a time.
  void note_entry_name(std::string_view name);
  // The hashes (CountTable::hash) of the names noted, in entry order.
  const std::vector<std::uint32_t>& noted() const { return noted_; }

  // The count phase tells how many lines it wrote to the count file, which
  // sizes the table.
  void expect_count_lines(std::uint64_t lines) { count_lines_ = lines; }
  std::uint64_t count_lines() const { return count_lines_; }

 private:
  std::vector<std::uint32_t> noted_;
  std::uint64_t count_lines_ = 0;
};

}  // namespace tool::counts
