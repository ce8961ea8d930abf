// msort/line_chunk.h: the lines held in memory at one time, and their sort.
//
// A chunk is one block of memory of a fixed capacity: line bytes are packed
// from its start, their records (msort/record_sort.h) from its end, so the
// capacity bounds both together and nothing is reallocated while lines come
// in. A line that does not fit into an empty chunk is still taken: the block
// is replaced by one just large enough, and the normal size comes back with
// clear().
//
// sort() orders the records, on up to `threads` threads; cursor() then reads
// the lines in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "msort/record_sort.h"

namespace msort {

// Reads the lines of sorted records in order.
class ChunkCursor {
 public:
  ChunkCursor(const LineRecord* begin, const LineRecord* end, const char* arena)
      : at_(begin), end_(end), arena_(arena) {
    load();
  }
  bool done() const { return at_ == end_; }
  std::string_view line() const { return line_; }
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
  std::string_view line_;
};

class LineChunk {
 public:
  // capacity: bytes for lines and records together; at most 4 GiB and at
  // least 256 bytes are used.
  explicit LineChunk(std::size_t capacity);
  ~LineChunk();
  LineChunk(const LineChunk&) = delete;
  LineChunk& operator=(const LineChunk&) = delete;

  // Copies line into the chunk. False, with nothing taken, when the chunk
  // holds lines and this one does not fit beside them.
  bool add(std::string_view line);

  bool empty() const { return records_begin_ == records_end_; }
  std::size_t line_count() const { return static_cast<std::size_t>(records_end_ - records_begin_); }
  // The bytes of the block held now.
  std::size_t memory() const { return block_size_; }

  // Sorts the lines; afterwards cursor() reads them in order.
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

  std::size_t capacity_;
  // From platform::map_block; owned.
  char* block_ = nullptr;
  std::size_t block_size_ = 0;
  std::size_t text_end_ = 0;                // line bytes: [0, text_end_)
  LineRecord* records_begin_ = nullptr;     // records: [records_begin_, records_end_)
  LineRecord* records_end_ = nullptr;       // top of the block, aligned
};

}  // namespace msort
