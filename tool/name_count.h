// tool/name_count.h: the second phase: the sort of the name list and the
// count file.
#pragma once

#include <cstdint>

#include "services/text_files.h"

namespace tool {

// name_list: the lines the first phase wrote to the name list, if known;
// they stand for a count of its lines (services::count_lines). Returns the
// lines written to the count file.
std::uint64_t run_name_count(const services::WrittenLines* name_list = nullptr);

// The count pass of that phase alone: the sorted list read through into
// the count file, both closed after it (with every other open file).
struct CountPass {
  std::uint64_t names = 0;        // lines read
  std::uint64_t count_lines = 0;  // lines written
};
CountPass write_count_file();

}  // namespace tool
