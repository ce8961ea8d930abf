// tool/name_count.h: the second phase: the sort of the name list and the
// count file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "services/text.h"
#include "services/text_files.h"

namespace tool {

namespace counts {
class CountStore;
}

// name_list: the lines the first phase wrote to the name list, if known;
// they stand for a count of its lines (services::count_lines). counts: the
// store that is given the exact counts of the runs of ten million names
// and more (CountStore::hold_exact_count). Returns the lines written to the
// count file.
std::uint64_t run_name_count(const services::WrittenLines* name_list = nullptr, counts::CountStore* counts = nullptr);

// Runs of at least this many equal names are written rounded to seven
// digits, which reads back as another count.
inline constexpr std::uint64_t kRoundedCounts = 10000000;

// The count pass of that phase alone: the sorted list read through into
// the count file, both closed after it (with every other open file).
struct CountPass {
  std::uint64_t names = 0;        // lines read
  std::uint64_t count_lines = 0;  // lines written
  // Whether every run's name came after the run's before it in byte order,
  // the order of msort: then no name can have come twice.
  bool ascending = true;
  // The runs of kRoundedCounts names and more: each name, its exact count.
  std::vector<std::pair<services::Text, std::uint64_t>> large;
};
CountPass write_count_file();

// Whether a name of the sorted list comes again after another name (the
// list was not sorted so that equal names stand together): every run's
// name sorted, in bounded memory, with scratch files in TMPDIR.
bool names_come_again();

}  // namespace tool
