// tool/count_index.h: the count lines of a count file in memory, by key.
//
// A count line is kept as its key bytes, once, in a block of line bytes,
// and a record of 16 bytes: where the key lies, its size, the count and a
// link to the previous line with the same key. The count is kept as a
// Number where the count line's text after " =" is exactly that number's
// own text (trim_left of its number_text), which every count the name count
// writes and every count a decision writes is; any other text after " ="
// ("2 old", "007", "1.5%") is kept as its bytes, after the key. A line's
// text is rebuilt from key and count only where a file or a decision needs
// it, and is then byte for byte the line that was added.
//
// An open-addressing table of 8-byte slots (a line and the key's hash) leads
// from a key to the last line with it; the links lead back to the first.
//
// Nothing is ever copied to grow: line bytes and records go into blocks of
// 1 MiB (the first ones small, for count files of a few lines) that are
// added as they fill, and only the slot table doubles. Every block comes
// from the system and goes back to it when the table is cleared, so that
// the memory is there again for what follows. add() takes a line
// only while what the table holds, with an old slot table counted beside a
// new one, stays within a budget at every moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/numbers.h"
#include "services/text.h"

namespace tool {

class CountTable {
 public:
  using Line = std::uint32_t;
  static constexpr Line kNone = UINT32_MAX;

  // What a line holds besides its key, to be put back (see restore).
  struct State {
    std::uint16_t after_size;
    services::Number count;
  };

  CountTable();
  ~CountTable();
  CountTable(const CountTable&) = delete;
  CountTable& operator=(const CountTable&) = delete;

  // Adds the count line `line`, whose first " =" stands at 1-based
  // `position`, as the next line (numbered from 0 in the order added), and
  // returns its number; kNone, with nothing added, when the table's blocks
  // would take more than `budget` bytes on the way.
  Line add(std::string_view line, std::size_t position, std::size_t budget);

  std::size_t size() const { return size_; }
  // Bytes allocated now.
  std::size_t bytes() const;

  // The lines whose key is `key`, in the order added, into `lines`.
  void lines_with_key(std::string_view key, std::vector<Line>& lines) const;
  std::string_view key(Line line) const;
  // The count line's text: the key, " =" and the count's text.
  void text(Line line, services::Text& out) const;

  // The count after " =" becomes `count`, written as its own text.
  void set_count(Line line, services::Number count);
  State state(Line line) const;
  void restore(Line line, State state);

  // Drops every line and gives the memory back.
  void clear();

 private:
  struct Record;
  // A block from the system (platform/memory.h), given back when it goes.
  class Block {
   public:
    explicit Block(std::size_t size);
    ~Block();
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    void* data() const { return data_; }

   private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
  };

  struct Slot {
    Line last = kNone;
    std::uint32_t hash = 0;
  };
  Record& record(Line line);
  const Record& record(Line line) const;
  const char* bytes_at(std::uint32_t offset) const;
  std::size_t slot_of(std::uint32_t hash, std::string_view key) const;
  void grow_slots();
  static std::vector<Block> empty_slots(std::size_t count);
  // Where the next line of `size` bytes goes: its offset, and whether a
  // new block must be added for it.
  std::uint64_t place_for(std::size_t size, bool& new_block) const;

  std::vector<Block> byte_blocks_;
  std::uint64_t bytes_end_ = 0;  // offset after the last line's bytes
  std::size_t byte_block_bytes_ = 0;
  std::vector<Block> record_blocks_;
  std::size_t record_capacity_ = 0;
  std::vector<Block> slot_block_;  // none or one
  Slot* slots_ = nullptr;
  std::size_t slot_count_ = 0;
  std::size_t keys_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tool
