// tool/count_index.cc: the count table's blocks, records and slots.

#include "tool/count_index.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/memory.h"
#include "services/conversions.h"

namespace tool {

using services::Number;

struct CountTable::Record {
  std::uint32_t key_at;       // offset of the key's bytes
  std::uint16_t key_size;     // a key is part of a text: at most 32767 bytes
  std::uint16_t after_size;   // bytes after " =" kept behind the key, or kCounted
  Number count;               // the count, when after_size is kCounted
  Line previous;              // the line before with the same key, or kNone
};
static_assert(sizeof(CountTable::State) == 8);

namespace {

// after_size of a line whose text after " =" is its count's own text.
constexpr std::uint16_t kCounted = 0xFFFF;

// The first blocks are small, so that a count file of a few lines takes
// little; the later ones are of one size, so a place is found by division.
constexpr std::size_t kFirstByteBlock = 32;
constexpr std::size_t kByteBlock = 1 << 20;
constexpr std::size_t kFirstRecords = 4;
constexpr std::size_t kBlockRecords = 65536;
constexpr std::size_t kFirstSlots = 4;

std::size_t byte_block_of(std::uint64_t offset) {
  return offset < kFirstByteBlock ? 0 : 1 + static_cast<std::size_t>((offset - kFirstByteBlock) / kByteBlock);
}
std::uint64_t byte_block_start(std::size_t block) {
  return block == 0 ? 0 : kFirstByteBlock + (block - 1) * std::uint64_t{kByteBlock};
}
std::size_t byte_block_size(std::size_t block) { return block == 0 ? kFirstByteBlock : kByteBlock; }
std::size_t record_block_size(std::size_t block) { return block == 0 ? kFirstRecords : kBlockRecords; }

std::uint32_t hash_of(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// The count that a count line's text after " =" is the own text of, if
// any: then the line can be rebuilt from its key and that number.
bool own_text_of_count(std::string_view after, Number& count) {
  // Bare digits without a leading zero, as the name count writes them.
  if (!after.empty() && after.size() <= 7 && (after.front() != '0' || after.size() == 1) &&
      std::all_of(after.begin(), after.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    double value = 0;
    for (char c : after) value = value * 10 + (c - '0');
    count = static_cast<Number>(value);
    return true;
  }
  double value = 0;
  if (services::parse_number_failure(after, value) != 0 || !services::fits_number(value)) return false;
  count = static_cast<Number>(value);
  return services::trim_left(services::number_text(count)) == after;
}

}  // namespace

CountTable::Block::Block(std::size_t size) : data_(platform::map_block(size)), size_(size) {
  if (data_ == nullptr) throw std::bad_alloc();
}
CountTable::Block::~Block() { platform::unmap_block(data_, size_); }
CountTable::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
CountTable::Block& CountTable::Block::operator=(Block&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

CountTable::CountTable() { clear(); }
CountTable::~CountTable() = default;

CountTable::Record& CountTable::record(Line line) {
  if (line < kFirstRecords) return static_cast<Record*>(record_blocks_[0].data())[line];
  std::size_t i = line - kFirstRecords;
  return static_cast<Record*>(record_blocks_[1 + i / kBlockRecords].data())[i % kBlockRecords];
}

const CountTable::Record& CountTable::record(Line line) const { return const_cast<CountTable*>(this)->record(line); }

// Where the bytes at offset lie; a line that keeps no bytes may stand
// at the end of the last block.
const char* CountTable::bytes_at(std::uint32_t offset) const {
  std::size_t block = byte_block_of(offset);
  if (block >= byte_blocks_.size()) return "";
  return static_cast<const char*>(byte_blocks_[block].data()) + (offset - byte_block_start(block));
}

std::string_view CountTable::key(Line line) const {
  const Record& r = record(line);
  return {bytes_at(r.key_at), r.key_size};
}

std::size_t CountTable::bytes() const {
  return slot_count_ * sizeof(Slot) + byte_block_bytes_ + record_capacity_ * sizeof(Record);
}

std::uint64_t CountTable::place_for(std::size_t size, bool& new_block) const {
  new_block = byte_blocks_.empty();
  std::size_t block = new_block ? 0 : byte_blocks_.size() - 1;
  std::uint64_t at = new_block ? 0 : bytes_end_;
  while (at + size > byte_block_start(block) + byte_block_size(block)) {
    ++block;
    at = byte_block_start(block);
    new_block = true;
  }
  return at;
}

std::size_t CountTable::slot_of(std::uint32_t hash, std::string_view key) const {
  std::size_t mask = slot_count_ - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.last == kNone) return i;
    if (s.hash == hash && this->key(s.last) == key) return i;
  }
}

// A slot table of count empty slots.
std::vector<CountTable::Block> CountTable::empty_slots(std::size_t count) {
  std::vector<Block> block;
  block.emplace_back(count * sizeof(Slot));
  Slot* slots = static_cast<Slot*>(block.front().data());
  std::uninitialized_fill_n(slots, count, Slot{});
  return block;
}

void CountTable::grow_slots() {
  std::size_t count = slot_count_ * 2;
  std::vector<Block> block = empty_slots(count);
  Slot* grown = static_cast<Slot*>(block.front().data());
  std::size_t mask = count - 1;
  for (std::size_t i = 0; i < slot_count_; ++i) {
    const Slot& s = slots_[i];
    if (s.last == kNone) continue;
    std::size_t j = s.hash & mask;
    while (grown[j].last != kNone) j = (j + 1) & mask;
    grown[j] = s;
  }
  slot_block_ = std::move(block);
  slots_ = grown;
  slot_count_ = count;
}

CountTable::Line CountTable::add(std::string_view line, std::size_t position, std::size_t budget) {
  std::string_view key = line.substr(0, position - 1);
  std::string_view after = line.substr(position + 1);
  Number count = 0;
  bool counted = own_text_of_count(after, count);
  std::size_t stored = key.size() + (counted ? 0 : after.size());
  std::uint32_t hash = hash_of(key);
  std::size_t slot = slot_of(hash, key);
  bool new_key = slots_[slot].last == kNone;

  // What the blocks would hold on the way.
  bool new_block = false;
  std::uint64_t at = place_for(stored, new_block);
  if (at + stored > UINT32_MAX || size_ >= kNone - 1) return kNone;
  std::size_t needed = bytes();
  if (new_block)
    for (std::size_t b = byte_blocks_.size(); b <= byte_block_of(at); ++b) needed += byte_block_size(b);
  if (size_ == record_capacity_) needed += record_block_size(record_blocks_.size()) * sizeof(Record);
  bool grow = new_key && (keys_ + 1) * 4 > slot_count_ * 3;
  if (grow) needed += 2 * slot_count_ * sizeof(Slot);
  if (needed > budget) return kNone;

  if (new_block)
    while (byte_blocks_.size() <= byte_block_of(at)) {
      byte_block_bytes_ += byte_block_size(byte_blocks_.size());
      byte_blocks_.emplace_back(byte_block_size(byte_blocks_.size()));
    }
  if (size_ == record_capacity_) {
    record_capacity_ += record_block_size(record_blocks_.size());
    record_blocks_.emplace_back(record_block_size(record_blocks_.size()) * sizeof(Record));
  }
  if (stored != 0) {
    char* bytes = static_cast<char*>(byte_blocks_[byte_block_of(at)].data()) + (at - byte_block_start(byte_block_of(at)));
    if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
    if (!counted && !after.empty()) std::memcpy(bytes + key.size(), after.data(), after.size());
  }
  bytes_end_ = at + stored;

  auto index = static_cast<Line>(size_++);
  Record& r = record(index);
  r.key_at = static_cast<std::uint32_t>(at);
  r.key_size = static_cast<std::uint16_t>(key.size());
  r.after_size = counted ? kCounted : static_cast<std::uint16_t>(after.size());
  r.count = count;
  if (new_key) {
    if (grow) {
      grow_slots();
      slot = slot_of(hash, key);
    }
    r.previous = kNone;
    slots_[slot] = {index, hash};
    ++keys_;
  } else {
    r.previous = slots_[slot].last;
    slots_[slot].last = index;
  }
  return index;
}

void CountTable::lines_with_key(std::string_view key, std::vector<Line>& lines) const {
  lines.clear();
  for (Line l = slots_[slot_of(hash_of(key), key)].last; l != kNone; l = record(l).previous) lines.push_back(l);
  std::reverse(lines.begin(), lines.end());
}

void CountTable::text(Line line, services::Text& out) const {
  const Record& r = record(line);
  const char* bytes = bytes_at(r.key_at);
  out.assign(bytes, r.key_size);
  out.append(" =");
  if (r.after_size == kCounted) {
    services::Text count = services::number_text(r.count);
    out.append(std::string_view(count).substr(count.front() == ' ' ? 1 : 0));
  } else {
    out.append(bytes + r.key_size, r.after_size);
  }
}

void CountTable::set_count(Line line, Number count) {
  Record& r = record(line);
  r.after_size = kCounted;
  r.count = count;
}

CountTable::State CountTable::state(Line line) const {
  const Record& r = record(line);
  return {r.after_size, r.count};
}

void CountTable::restore(Line line, State state) {
  Record& r = record(line);
  r.after_size = state.after_size;
  r.count = state.count;
}

void CountTable::clear() {
  byte_blocks_.clear();
  byte_blocks_.shrink_to_fit();
  record_blocks_.clear();
  record_blocks_.shrink_to_fit();
  bytes_end_ = 0;
  byte_block_bytes_ = 0;
  record_capacity_ = 0;
  slot_block_ = empty_slots(kFirstSlots);
  slots_ = static_cast<Slot*>(slot_block_.front().data());
  slot_count_ = kFirstSlots;
  keys_ = 0;
  size_ = 0;
}

}  // namespace tool
