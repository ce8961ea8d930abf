// The lines of a CountTable by their numbers (from 0, in the order added),
// rebuilt from the table's walk through its entries: what the tests, the
// fuzz target and the benchmarks ask of a table by line.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "services/text.h"
#include "tool/counts/count_table.h"

namespace test_support {

class CountTableLines {
 public:
  using CountTable = tool::counts::CountTable;
  using Line = CountTable::Line;

  // The lines the table holds now; a line added later is not among them.
  explicit CountTableLines(const CountTable& table) : table_(table) {
    for (CountTable::Entry e = table.first(); e != CountTable::Entry{}; e = table.next(e)) entries_.push_back(e);
  }

  std::size_t size() const { return entries_.size(); }
  CountTable::Entry entry(Line line) const { return entries_.at(line); }
  std::string_view key(Line line) const { return table_.key(entry(line)); }
  void text(Line line, services::Text& out) const { table_.text(entry(line), out); }

  // The lines whose key is `key`, in the order added.
  std::vector<Line> with_key(std::string_view key) const {
    std::vector<CountTable::Entry> found;
    table_.entries_with_key(key, CountTable::hash(key), found);
    std::vector<Line> lines;
    for (CountTable::Entry e : found) lines.push_back(line_of(e));
    return lines;
  }

 private:
  // Entries lie in the order added, at rising offsets.
  Line line_of(CountTable::Entry e) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), e,
                               [](CountTable::Entry a, CountTable::Entry b) { return a.at < b.at; });
    return static_cast<Line>(at - entries_.begin());
  }

  const CountTable& table_;
  std::vector<CountTable::Entry> entries_;
};

}  // namespace test_support
