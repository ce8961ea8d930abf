// msort/record_sort.h: sorting the records of lines held in one arena.
//
// A record names a line by its place in the arena and carries a prefix key
// (msort/line_order.h) so that most comparisons need not touch the line's
// bytes. The sort is a most-significant-digit radix sort on the key bytes,
// in place; ranges that agree on all eight key bytes reload their keys from
// the next eight bytes of their lines and go on, small ranges are finished
// by comparison. It needs no memory beyond the records and a stack of depth
// O(log n), whatever the lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace msort {

struct LineRecord {
  std::uint64_t key;      // scratch of the sort; set to prefix_key(line, 0) before sorting
  std::uint32_t offset;   // of the line's first byte in the arena
  std::uint32_t length;
};

inline std::string_view line_of(const LineRecord& r, const char* arena) {
  return {arena + r.offset, r.length};
}

// Sorts [begin, end) into line order (equal lines in any order). Requires
// every key to be prefix_key of its line at depth 0. Afterwards the keys are
// unspecified.
void sort_records(LineRecord* begin, LineRecord* end, const char* arena);

// The same on up to `threads` threads: the radix steps cut the records
// into buckets that follow each other in order, which the threads split
// further and sort at once, so nothing needs merging afterwards.
void sort_records_parallel(LineRecord* begin, LineRecord* end, const char* arena, unsigned threads);

}  // namespace msort
