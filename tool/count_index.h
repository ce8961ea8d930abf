// tool/count_index.h: the count lines of every key, in file order.
//
// An open-addressing table from a key to the first and last count line with
// that key, and a chain from each line to the next one with the same key.
// The key bytes are kept once each, side by side in one block, so a lookup
// touches its slot and that block, not the count lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

class CountIndex {
 public:
  using Line = std::uint32_t;
  static constexpr Line kNone = UINT32_MAX;
  CountIndex();

  // Adds line (numbered in file order, from 0) under key.
  void add(Line line, std::string_view key);
  // The first line with key, or kNone.
  Line first(std::string_view key) const;
  // The next line after line with the same key, or kNone.
  Line next(Line line) const { return next_[line]; }

  void clear();
  // Bytes the index has allocated, for the memory budget.
  std::size_t bytes() const;
  // At most how many bytes the next add, of a key of key_size bytes, may
  // allocate on top of bytes() while it runs: a block that grows is held
  // twice while it is copied.
  std::size_t growth_bound(std::size_t key_size) const;

 private:
  struct Slot {
    std::uint64_t key_offset = 0;  // in keys_
    std::uint32_t hash = 0;        // the low half of the key's hash
    std::uint32_t key_size = 0;    // a key is a text, at most 32767 bytes
    Line first = kNone;
    Line last = kNone;
  };
  std::size_t find_slot(std::uint32_t hash, std::string_view key) const;
  void grow();

  std::string_view key_of(const Slot& s) const {
    return std::string_view(keys_).substr(s.key_offset, s.key_size);
  }

  std::string keys_;
  std::vector<Slot> slots_;
  std::vector<Line> next_;
  std::size_t used_ = 0;
};

}  // namespace tool
