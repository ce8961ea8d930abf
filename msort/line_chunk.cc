// msort/line_chunk.cc: the in-memory chunk of msort/line_chunk.h.

#include "msort/line_chunk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "msort/line_order.h"
#include "platform/memory.h"
#include "services/unaligned.h"

namespace msort {
namespace {

// Offsets and lengths in a record are 32 bits wide.
constexpr std::size_t kLargestBlock = std::numeric_limits<std::uint32_t>::max();
// Room for a few records at the least, so that a chunk always holds lines.
constexpr std::size_t kSmallestBlock = 16 * sizeof(LineRecord);

// A smaller chunk holds too few lines for the fold's table to pay.
constexpr std::size_t kLeastFoldingCapacity = 64 << 10;
// A folding chunk holds each distinct line as its length (4 bytes), its
// bytes and its count (8 bytes), so that a repeat is checked and counted
// in one place. The table's slots each hold the low half of a line's hash
// above the offset of its bytes (0: a free slot, as no line starts at 0);
// at most half of them are used.
using Slot = std::uint64_t;
constexpr std::size_t kLengthBytes = sizeof(std::uint32_t);
constexpr std::size_t kCountBytes = sizeof(std::uint64_t);
constexpr std::size_t kFirstTableSlots = 1 << 10;
// The fold is judged from this many distinct lines on, each time the
// table grows (fold_still_pays).
constexpr std::size_t kFoldJudgedFrom = 1 << 11;
// A chunk told the input's size folds while the input holds each distinct
// line at least this many times on average: the tool's name list, a
// million lines of a hundred thousand names, does; its quarter, 250 000
// lines of 92 000, does not.
constexpr double kManyRepeats = 5;

// Rounds size down to a multiple of the record alignment, so the records, which grow down from the
// top of the block, stay aligned; the few bytes above go unused.
std::size_t record_room_below(std::size_t size) { return size / alignof(LineRecord) * alignof(LineRecord); }

// A hash of a line's bytes and length; key is its prefix key, which holds
// the first eight bytes.
std::uint64_t hash_line(std::string_view line, std::uint64_t key) {
  constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = (key ^ line.size()) * kOdd;
  std::size_t at = 8;
  for (; at + 8 <= line.size(); at += 8) h = (h ^ services::load<std::uint64_t>(line.data() + at)) * kOdd;
  if (at < line.size()) h = (h ^ services::load<std::uint64_t>(line.data() + line.size() - 8)) * kOdd;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

std::uint64_t count_at(const char* p) { return services::load<std::uint64_t>(p); }
void store_count(char* p, std::uint64_t n) { services::store(p, n); }
std::uint32_t load_length(const char* p) { return services::load<std::uint32_t>(p); }
void store_length(char* p, std::uint32_t n) { services::store(p, n); }

}  // namespace

LineChunk::LineChunk(std::size_t capacity, bool fold_equal, std::uint64_t input_bytes)
    : capacity_(std::clamp(capacity, kSmallestBlock, kLargestBlock)), fold_equal_(fold_equal), input_bytes_(input_bytes) {}

LineChunk::~LineChunk() { release(); }

void LineChunk::allocate(std::size_t bytes) {
  release();
  block_ = static_cast<char*>(platform::map_block(bytes));
  if (block_ == nullptr) throw std::bad_alloc();
  block_size_ = bytes;
  text_end_ = 0;
  // The block is page-aligned, so aligned for any LineRecord.
  records_end_ = reinterpret_cast<LineRecord*>(block_ + record_room_below(bytes));
  records_begin_ = records_end_;
  text_high_ = 0;
  records_low_ = record_room_below(bytes);
}

std::size_t LineChunk::records_offset() const {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(records_begin_) - block_);
}

std::size_t LineChunk::free_bytes() const { return records_offset() - text_end_; }

// The table is memory of its own, and the pages of the block that earlier
// fills touched stay with the process. So that the two together stay
// within the capacity, the table has to fit into the part of the block
// that no fill has touched yet, beside what the lines taken need.
bool LineChunk::room_for(std::size_t text_bytes, std::size_t records, std::size_t table_bytes) const {
  const std::size_t below = records_offset();
  if (records > below / sizeof(LineRecord)) return false;
  const std::size_t text_top = std::max(text_high_, text_end_ + text_bytes);
  const std::size_t records_bottom = std::min(records_low_, below - records * sizeof(LineRecord));
  return records_bottom >= text_top && records_bottom - text_top >= table_bytes;
}

bool LineChunk::add(std::string_view line) {
  if (!block_) {
    allocate(capacity_);
    start_folding();
  }
  const std::uint64_t key = prefix_key(line);
  if (folding_) {
    const Fold done = fold(line, key, hash_line(line, key));
    if (done != Fold::plain) return done == Fold::taken;
  }
  return add_plain(line, key);
}

bool LineChunk::add_plain(std::string_view line, std::uint64_t key) {
  if (line.size() + sizeof(LineRecord) > free_bytes()) {
    if (!empty()) return false;
    take_line_larger_than_chunk(line);
    return true;
  }
  append(line, key, false);
  return true;
}

// While folding, the lines go through a pipeline: a line's slot is asked
// for kSlotAhead lines before the line is folded, and the entry that slot
// leads to (its first two cache lines, for most names the whole entry)
// kEntryAhead lines before, so that the cache misses of several lines
// overlap instead of coming one after the other.
std::size_t LineChunk::add(const std::string_view* lines, std::size_t count) {
  std::size_t taken = 0;
  while (taken < count && (!block_ || !folding_)) {
    if (!add(lines[taken])) return taken;
    ++taken;
  }
  constexpr std::size_t kSlotAhead = 16, kEntryAhead = 8;
  std::array<std::uint64_t, kMostBatch> keys, hashes;
  while (taken < count && folding_) {
    const std::size_t n = std::min(count - taken, kMostBatch);
    const std::string_view* batch = lines + taken;
    for (std::size_t i = 0; i < n + kSlotAhead; ++i) {
      const std::size_t mask = table_slots_ - 1;
      if (i < n) {
        keys[i] = prefix_key(batch[i]);
        hashes[i] = hash_line(batch[i], keys[i]);
        __builtin_prefetch(table_ + (static_cast<std::uint32_t>(hashes[i]) & mask));
      }
      if (i >= kSlotAhead - kEntryAhead && i - (kSlotAhead - kEntryAhead) < n) {
        const Slot slot = table_[static_cast<std::uint32_t>(hashes[i - (kSlotAhead - kEntryAhead)]) & mask];
        if (slot != 0) {
          const char* entry = block_ + static_cast<std::uint32_t>(slot) - kLengthBytes;
          __builtin_prefetch(entry);
          __builtin_prefetch(entry + 64);
        }
      }
      if (i < kSlotAhead) continue;
      const std::size_t at = i - kSlotAhead;
      const Fold done = folding_ ? fold(batch[at], keys[at], hashes[at]) : Fold::plain;
      if (done == Fold::full || (done == Fold::plain && !add_plain(batch[at], keys[at]))) return taken;
      ++taken;
      if (!folding_) break;
    }
  }
  for (; taken < count; ++taken)
    if (!add(lines[taken])) return taken;
  return taken;
}

void LineChunk::append(std::string_view line, std::uint64_t key, bool counted) {
  if (!line.empty()) std::memcpy(block_ + text_end_, line.data(), line.size());
  --records_begin_;
  *records_begin_ = LineRecord{key, static_cast<std::uint32_t>(text_end_), static_cast<std::uint32_t>(line.size())};
  text_end_ += line.size();
  if (counted) {
    store_count(block_ + text_end_, 1);
    text_end_ += kCountBytes;
  }
  text_high_ = std::max(text_high_, text_end_);
  records_low_ = std::min(records_low_, records_offset());
}

LineChunk::Fold LineChunk::fold(std::string_view line, std::uint64_t key, std::uint64_t hash) {
  const auto tag = static_cast<std::uint32_t>(hash);
  std::size_t mask = table_slots_ - 1;
  std::size_t at = tag & mask;
  for (; table_[at] != 0; at = (at + 1) & mask) {
    const Slot slot = table_[at];
    if (static_cast<std::uint32_t>(slot >> 32) != tag) continue;
    char* bytes = block_ + static_cast<std::uint32_t>(slot);
    if (load_length(bytes - kLengthBytes) != line.size() || !services::same_bytes(bytes, line.data(), line.size())) continue;
    store_count(bytes + line.size(), count_at(bytes + line.size()) + 1);
    ++lines_taken_;
    return Fold::taken;
  }
  // A distinct line: one more in the table, which may have to grow.
  if (2 * (line_count() + 1) > table_slots_) {
    if (!fold_still_pays() || !grow_table()) return stop_folding() ? Fold::plain : Fold::full;
    mask = table_slots_ - 1;
    for (at = tag & mask; table_[at] != 0; at = (at + 1) & mask) {
    }
  }
  if (!room_for(kLengthBytes + line.size() + kCountBytes, 1, table_slots_ * sizeof(Slot))) {
    if (!empty()) return Fold::full;
    stop_folding();  // an empty chunk: nothing to unfold
    return Fold::plain;
  }
  store_length(block_ + text_end_, static_cast<std::uint32_t>(line.size()));
  text_end_ += kLengthBytes;
  table_[at] = (Slot{tag} << 32) | text_end_;
  append(line, key, true);
  ++lines_taken_;
  return Fold::taken;
}

// Lines drawn at random from P distinct ones repeat about n * n / (2 * P)
// times in the first n, so the repeats so far tell P. Drawn on until the
// chunk would be full as a plain chunk, L lines, they leave about
// P * (1 - exp(-L / P)) distinct ones: from L >= P on, over a third of the
// lines are repeats, where the fold saves more than its table costs. Names
// repeat late: a list of 100 000 names met ten times each shows only 2% of
// repeats in its first 2000 lines, but enough to tell P.
bool LineChunk::fold_still_pays() const {
  const std::size_t distinct = line_count();
  if (distinct < kFoldJudgedFrom) return true;
  const auto n = static_cast<double>(lines_taken_);
  const auto repeats = static_cast<double>(lines_taken_ - distinct);
  const double plain_bytes_per_line =
      static_cast<double>(text_end_ - distinct * (kLengthBytes + kCountBytes)) / static_cast<double>(distinct) +
      static_cast<double>(sizeof(LineRecord));
  const double plain_lines = static_cast<double>(capacity_) / plain_bytes_per_line;
  if (2 * repeats * plain_lines < n * n) return false;  // L < P, P = n * n / (2 * repeats)
  if (input_bytes_ == 0) return true;
  // The whole input, N lines of the length seen so far with their line
  // ends, against P: N >= kManyRepeats * P.
  const double input_bytes_per_line = plain_bytes_per_line - static_cast<double>(sizeof(LineRecord)) + 2;
  const double input_lines = static_cast<double>(input_bytes_) / input_bytes_per_line;
  return 2 * repeats * input_lines >= kManyRepeats * n * n;
}

void LineChunk::start_folding() {
  folding_ = false;
  lines_taken_ = 0;
  if (!fold_equal_ || capacity_ < kLeastFoldingCapacity || block_size_ != capacity_) return;
  if (!room_for(0, 0, kFirstTableSlots * sizeof(Slot))) return;
  table_ = static_cast<Slot*>(platform::map_block(kFirstTableSlots * sizeof(Slot)));
  if (table_ == nullptr) return;  // the chunk works without it
  table_slots_ = kFirstTableSlots;
  folding_ = true;
}

// Twice the slots, if the chunk has room for them beside the old ones (both
// are held while the slots move) and the system gives them.
bool LineChunk::grow_table() {
  const std::size_t slots = 2 * table_slots_;
  if (!room_for(0, 0, (slots + table_slots_) * sizeof(Slot))) return false;
  auto* grown = static_cast<Slot*>(platform::map_block(slots * sizeof(Slot)));
  if (grown == nullptr) return false;
  const std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < table_slots_; ++i) {
    const Slot slot = table_[i];
    if (slot == 0) continue;
    std::size_t at = static_cast<std::uint32_t>(slot >> 32) & mask;
    while (grown[at] != 0) at = (at + 1) & mask;
    grown[at] = slot;
  }
  release_table();
  table_ = grown;
  table_slots_ = slots;
  return true;
}

// Gives every repeat counted so far a record of its own, so that each
// record is one line again. False, with nothing changed, when those
// records do not fit.
bool LineChunk::stop_folding() {
  const std::uint64_t repeats = lines_taken_ - line_count();
  if (repeats > records_offset() / sizeof(LineRecord) || !room_for(0, repeats, 0)) return false;
  release_table();
  LineRecord* const distinct = records_begin_;
  for (const LineRecord* r = distinct; r != records_end_; ++r)
    for (std::uint64_t n = count_at(block_ + r->offset + r->length); n > 1; --n) *--records_begin_ = *r;
  records_low_ = std::min(records_low_, records_offset());
  folding_ = false;
  return true;
}

void LineChunk::release_table() {
  platform::unmap_block(table_, table_slots_ * sizeof(Slot));
  table_ = nullptr;
  table_slots_ = 0;
}

void LineChunk::take_line_larger_than_chunk(std::string_view line) {
  // The second record's worth covers what record_room_below() cuts off, so the add() below fits
  // and does not come back here. With 16-byte records aligned to 8, a 1001-byte line asks for 1033
  // bytes: 1032 are usable and 1017 needed.
  const std::size_t needed = line.size() + 2 * sizeof(LineRecord);
  if (needed > kLargestBlock) throw std::bad_alloc();
  allocate(needed);
  add(line);
}

void LineChunk::sort(unsigned threads) {
  release_table();
  sort_records_parallel(records_begin_, records_end_, block_, threads);
}

ChunkCursor LineChunk::cursor() const { return ChunkCursor(records_begin_, records_end_, block_, folding_); }

void LineChunk::clear() {
  if (block_size_ > capacity_) {
    release();
    return;
  }
  text_end_ = 0;
  records_begin_ = records_end_;
  release_table();
  if (block_) start_folding();
}

void LineChunk::release() {
  release_table();
  folding_ = false;
  platform::unmap_block(block_, block_size_);
  block_ = nullptr;
  block_size_ = 0;
  text_end_ = 0;
  records_begin_ = records_end_ = nullptr;
}

}  // namespace msort
