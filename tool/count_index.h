// tool/count_index.h: the count lines of every key, in file order.
//
// An open-addressing table from a key to the first and last count line with
// that key, and a chain from each line to the next one with the same key.
// The table stores no key bytes: it asks its owner for the key of a line, so
// the keys stay where the count lines are.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tool {

class CountIndex {
 public:
  using Line = std::uint32_t;
  static constexpr Line kNone = UINT32_MAX;
  using KeyOf = std::function<std::string_view(Line)>;

  explicit CountIndex(KeyOf key_of);

  // Adds line (numbered in file order, from 0) under key.
  void add(Line line, std::string_view key);
  // The first line with key, or kNone.
  Line first(std::string_view key) const;
  // The next line after line with the same key, or kNone.
  Line next(Line line) const { return next_[line]; }

  void clear();
  // Bytes held by the index, for the memory budget.
  std::size_t bytes() const;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    Line first = kNone;
    Line last = kNone;
  };
  std::size_t find_slot(std::uint64_t hash, std::string_view key) const;
  void grow();

  KeyOf key_of_;
  std::vector<Slot> slots_;
  std::vector<Line> next_;
  std::size_t used_ = 0;
};

}  // namespace tool
