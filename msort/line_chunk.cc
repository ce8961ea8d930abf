// msort/line_chunk.cc: the in-memory chunk of msort/line_chunk.h.

#include "msort/line_chunk.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "msort/line_order.h"
#include "platform/memory.h"

namespace msort {
namespace {

// Offsets and lengths in a record are 32 bits wide.
constexpr std::size_t kLargestBlock = std::numeric_limits<std::uint32_t>::max();
// Room for a few records at the least, so that a chunk always holds lines.
constexpr std::size_t kSmallestBlock = 16 * sizeof(LineRecord);

// Rounds size down to a multiple of the record alignment, so the records, which grow down from the
// top of the block, stay aligned; the few bytes above go unused.
std::size_t record_room_below(std::size_t size) { return size / alignof(LineRecord) * alignof(LineRecord); }

}  // namespace

LineChunk::LineChunk(std::size_t capacity) : capacity_(std::clamp(capacity, kSmallestBlock, kLargestBlock)) {}

LineChunk::~LineChunk() { release(); }

// The old block goes first, so two blocks are never held at once. If mapping then fails, release()
// has already left the chunk empty and without a block.
void LineChunk::allocate(std::size_t bytes) {
  release();
  block_ = static_cast<char*>(platform::map_block(bytes));
  if (block_ == nullptr) throw std::bad_alloc();
  block_size_ = bytes;
  text_end_ = 0;
  // The block is page-aligned, so aligned for any LineRecord.
  records_end_ = reinterpret_cast<LineRecord*>(block_ + record_room_below(bytes));
  records_begin_ = records_end_;
}

bool LineChunk::add(std::string_view line) {
  if (!block_) allocate(capacity_);
  // Text grows up and records grow down; what is free is the gap between them.
  const std::size_t free_bytes =
      static_cast<std::size_t>(reinterpret_cast<char*>(records_begin_) - block_) - text_end_;
  if (line.size() + sizeof(LineRecord) > free_bytes) {
    if (!empty()) return false;
    take_line_larger_than_chunk(line);
    return true;
  }
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!line.empty()) std::memcpy(block_ + text_end_, line.data(), line.size());
  --records_begin_;
  *records_begin_ = LineRecord{prefix_key(line), static_cast<std::uint32_t>(text_end_),
                               static_cast<std::uint32_t>(line.size())};
  text_end_ += line.size();
  return true;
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

void LineChunk::sort(unsigned threads) { sort_records_parallel(records_begin_, records_end_, block_, threads); }

ChunkCursor LineChunk::cursor() const { return ChunkCursor(records_begin_, records_end_, block_); }

void LineChunk::clear() {
  // Only a line larger than the chunk makes the block exceed capacity_. Giving it back lets the
  // next add() allocate the normal size; a normal block is kept for reuse.
  if (block_size_ > capacity_) {
    release();
    return;
  }
  text_end_ = 0;
  records_begin_ = records_end_;
}

void LineChunk::release() {
  platform::unmap_block(block_, block_size_);
  block_ = nullptr;
  block_size_ = 0;
  text_end_ = 0;
  records_begin_ = records_end_ = nullptr;
}

}  // namespace msort
