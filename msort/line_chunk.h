// msort/line_chunk.h: the lines held in memory at one time, and their sort.
//
// A chunk is one block of memory of a fixed capacity: line bytes are packed
// from its start, their records (msort/record_sort.h) from its end, so the
// capacity bounds both together and nothing is reallocated while lines come
// in. A line that does not fit into an empty chunk is still taken: the block
// is replaced by one just large enough, and the normal size comes back with
// clear().
//
// A chunk made to fold equal lines keeps each distinct line once, its count
// in the eight bytes after it, found again through a hash table; a list of
// a hundred thousand names met ten times each then takes a tenth of the
// memory and of the sort. The table's bytes count towards the capacity,
// beside every byte of the block that a fill has touched.
// Lines that hardly repeat would only pay for the table: once the chunk
// holds a few thousand distinct lines, the repeats so far tell how many
// distinct lines the input draws from, and where a plain chunk would hold
// fewer lines than that (or, told the whole input's size, where the input
// holds fewer than five times that many lines), the chunk stops folding,
// gives every repeat a record of its own and takes the further lines as a
// plain chunk does.
// The lines and their order are the same either way: equal lines are the
// same bytes.
//
// sort() orders the records, on up to `threads` threads; cursor() then reads
// the lines in order, each with its count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msort/record_sort.h"
#include "services/unaligned.h"

namespace msort {

// Reads the lines of sorted records in order.
class ChunkCursor {
 public:
  // counted: each line's count follows its bytes in the arena (a folding
  // chunk); otherwise every record is one line.
  ChunkCursor(const LineRecord* begin, const LineRecord* end, const char* arena, bool counted)
      : at_(begin), end_(end), arena_(arena), counted_(counted) {
    load();
  }
  bool done() const { return at_ == end_; }
  std::string_view line() const { return line_; }
  std::uint64_t count() const {
    return counted_ ? services::load<std::uint64_t>(line_.data() + line_.size()) : 1;
  }
  void next() {
    ++at_;
    load();
  }

 private:
  // Lines lie in the arena in input order, records in sorted order: asking
  // for a line some records ahead hides most of the cache misses.
  static constexpr std::ptrdiff_t kLookAhead = 32;

  void load() {
    if (at_ == end_) return;
    if (end_ - at_ > kLookAhead) {
      const LineRecord& ahead = at_[kLookAhead];
      __builtin_prefetch(arena_ + ahead.offset);
      __builtin_prefetch(arena_ + ahead.offset + ahead.length);
    }
    line_ = line_of(*at_, arena_);
  }
  const LineRecord* at_;
  const LineRecord* end_;
  const char* arena_;
  bool counted_;
  std::string_view line_;
};

class LineChunk {
 public:
  // capacity: bytes for lines and records together; at most 4 GiB and at
  // least 256 bytes are used. fold_equal: fold equal lines (see above);
  // chunks below 64 KiB never fold. input_bytes, where not 0, is the size
  // of the whole input: the chunk then folds only while the lines so far
  // say that the input holds each distinct line many times over (for a
  // sort on many threads, which sorts a plain chunk on all of them, while
  // the fold is the reading thread's alone).
  explicit LineChunk(std::size_t capacity, bool fold_equal = false, std::uint64_t input_bytes = 0);
  ~LineChunk();
  LineChunk(const LineChunk&) = delete;
  LineChunk& operator=(const LineChunk&) = delete;

  // Copies line into the chunk, or counts it once more where it is there
  // already. False, with nothing taken, when the chunk holds lines and this
  // one does not fit beside them.
  bool add(std::string_view line);
  // The same for lines in turn, up to the first that does not fit; returns
  // how many were taken.
  std::size_t add(const std::string_view* lines, std::size_t count);

  bool empty() const { return records_begin_ == records_end_; }
  // Records held: the distinct lines of a folding chunk.
  std::size_t line_count() const { return static_cast<std::size_t>(records_end_ - records_begin_); }
  // Whether the records carry counts (the chunk folds equal lines now).
  bool counted() const { return folding_; }
  // The bytes of the block held now.
  std::size_t memory() const { return block_size_; }

  // Sorts the lines and gives the fold's table back; afterwards cursor()
  // reads them in order.
  void sort(unsigned threads);
  // Valid until the next add() or clear().
  ChunkCursor cursor() const;

  // Drops every line.
  void clear();
  // Gives the memory back; add() allocates it again.
  void release();

 private:
  void allocate(std::size_t bytes);
  void take_line_larger_than_chunk(std::string_view line);
  std::size_t records_offset() const;
  std::size_t free_bytes() const;
  bool room_for(std::size_t text_bytes, std::size_t records, std::size_t table_bytes) const;
  bool add_plain(std::string_view line, std::uint64_t key);
  void append(std::string_view line, std::uint64_t key, bool counted);

  // What fold() did with a line: counted it again or added it as a
  // distinct line; found the chunk full; or stopped folding, the line still
  // to be added as in a plain chunk.
  enum class Fold { taken, full, plain };
  Fold fold(std::string_view line, std::uint64_t key, std::uint64_t hash);
  // Lines whose misses add(lines, count) overlaps at once.
  static constexpr std::size_t kMostBatch = 256;
  bool fold_still_pays() const;
  void start_folding();
  bool grow_table();
  bool stop_folding();
  void release_table();

  std::size_t capacity_;
  bool fold_equal_;
  std::uint64_t input_bytes_;       // the whole input's size, 0 where not known or not to be judged by
  bool folding_ = false;            // records carry counts (and, until sort(), the table finds them)
  std::uint64_t* table_ = nullptr;  // from platform::map_block; owned
  std::size_t table_slots_ = 0;     // a power of two
  std::uint64_t lines_taken_ = 0;   // lines added while folding, repeats included
  // From platform::map_block; owned.
  char* block_ = nullptr;
  std::size_t block_size_ = 0;
  std::size_t text_end_ = 0;                // line bytes: [0, text_end_)
  std::size_t text_high_ = 0;               // the most text_end_ since the block came
  std::size_t records_low_ = 0;             // the lowest offset of a record since then
  LineRecord* records_begin_ = nullptr;     // records: [records_begin_, records_end_)
  LineRecord* records_end_ = nullptr;       // top of the block, aligned
};

}  // namespace msort
