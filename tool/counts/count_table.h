// tool/counts/count_table.h: the count lines of a count file in memory, by
// key: the table store's engine (tool/counts/table_store.h).
//
// A count line is kept as one entry in a block of line bytes: a header of
// 8 bytes (the count, the key's size, the size of the bytes kept after " ="),
// the offset of the previous line with the same key where there is one, the
// key bytes, and the bytes after " =" where they are kept. The count is kept
// as a Number where the count line's text after " =" is exactly that
// number's own text (trim_left of its number_text), which every count the
// name count writes and every count a decision writes is; any other text
// after " =" ("2 old", "007", "1.5%") is kept as its bytes, after the key. A
// line's text is rebuilt from key and count only where a file or a decision
// needs it, and is then byte for byte the line that was added.
//
// An open-addressing table of 8-byte slots (an entry's offset and the key's
// 32-bit hash) leads from a key to the last line with it; the previous
// offsets lead back to the first. A lookup reads one slot and, where the
// hash agrees, the entry itself, whose header and key lie together: the
// compare (sizes first) and the count the decision needs are in the same
// few bytes. Entries follow each other in the order added, so the work
// files are written by walking the blocks.
//
// Nothing is ever copied to grow: entries go into blocks of 2 MiB (the
// first one small, for count files of a few lines) that are added as they
// fill, and only the slot table doubles, unless it was sized up front for
// the keys the count file is expected to hold (reserve). Every block comes
// from the system and goes back to it when the table is cleared, so that
// the memory is there again for what follows. add() takes a line only
// while what the table holds, with an old slot table counted beside a new
// one, stays within a budget at every moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "services/numbers.h"
#include "services/text.h"

namespace tool::counts {

class CountTable {
 public:
  using Line = std::uint32_t;
  static constexpr Line kNone = UINT32_MAX;

  // Where a line's entry lies; Entry{kNone} is none.
  struct Entry {
    std::uint32_t at = kNone;
    friend bool operator==(Entry, Entry) = default;
  };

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
  // The same with the key's hash (hash() of the bytes before " ="), where
  // the caller has it already.
  Line add(std::string_view line, std::size_t position, std::uint32_t key_hash, std::size_t budget);

  // Bytes allocated now.
  std::size_t bytes() const;

  // Sizes the slot table for `keys` keys at once, as far as that stays
  // within `budget` beside what the table holds: the table then need not
  // double on the way there. The budget of add() is charged as if the
  // doubling went on as it would without the reserve, so the table gives
  // up at the same line, and where what it holds would go over the budget
  // with the larger slot table, that table goes back to the charged size
  // first. A wrong count of keys costs memory or doublings, no other
  // result.
  void reserve(std::size_t keys, std::size_t budget);

  // Drops every line and gives the memory back.
  void clear();

  // The lines by their entries, where each one lies: a decision finds its
  // name's lines by key, the work files walk them in the order added.
  // The hash a key is found by.
  static std::uint32_t hash(std::string_view key);
  // Asks for the slot of a key of this hash to be brought in ahead.
  void prefetch(std::uint32_t hash) const;
  // Asks for the line that the first slot of this hash on the key's probe
  // leads to (the key's line, but for a rare equal hash), once the slots
  // are at hand.
  void prefetch_line(std::uint32_t hash) const;
  // The entries of the lines whose key is `key` (of hash `hash`), in the
  // order added, into `entries`.
  void entries_with_key(std::string_view key, std::uint32_t hash, std::vector<Entry>& entries) const;
  // The entry of the line added last.
  Entry last_added() const { return last_added_; }
  // The entries in the order added: the first, and the one after `e`
  // (Entry{} after the last).
  Entry first() const;
  Entry next(Entry e) const;
  std::string_view key(Entry e) const;
  void text(Entry e, services::Text& out) const;
  // The same text written at `out`, which has room for kLongestText bytes;
  // returns the byte after it.
  static constexpr std::size_t kLongestText = 2 * services::kMaxTextLength + 16;
  char* put_text(Entry e, char* out) const;
  // Whether the text after " =" is the count's own text as plain digits (a
  // whole number below ten million in magnitude, held as a number); the
  // count in `count` then, which that text reads back as exactly.
  bool plain_count(Entry e, services::Number& count) const;
  void set_count(Entry e, services::Number count);
  State state(Entry e) const;
  void restore(Entry e, State state);

 private:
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
    std::uint32_t at = kNone;  // the entry of the last line with the key
    std::uint32_t hash = 0;
  };
  char* entry_bytes(std::uint32_t at) const;
  bool has_key(std::uint32_t at, std::string_view key) const;
  std::size_t slot_of(std::uint32_t hash, std::string_view key) const;
  void grow_slots();
  void resize_slots(std::size_t count);
  // bytes() with the slot table the doubling would have reached.
  std::size_t charged_bytes() const;
  static std::vector<Block> empty_slots(std::size_t count);
  // Where the next entry of `size` bytes goes: its offset, and whether a
  // new block must be added for it.
  std::uint64_t place_for(std::size_t size, bool& new_block) const;
  std::uint32_t block_end(std::size_t block) const;

  std::vector<Block> byte_blocks_;
  std::vector<std::uint32_t> block_ends_;  // the offset after each block's last entry
  std::uint64_t bytes_end_ = 0;            // offset after the last entry
  std::size_t byte_block_bytes_ = 0;
  std::vector<Block> slot_block_;  // none or one
  Slot* slots_ = nullptr;
  std::size_t slot_count_ = 0;     // the slots the doubling has reached, which the budget is charged
  std::size_t slot_capacity_ = 0;  // the slots there are, at least as many
  std::size_t keys_ = 0;
  std::size_t size_ = 0;
  Entry last_added_;
};

}  // namespace tool::counts
