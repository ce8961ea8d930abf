// tool/counts/count_table.cc: the count table's blocks, entries and slots.

#include "tool/counts/count_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/memory.h"
#include "services/conversions.h"
#include "services/unaligned.h"

namespace tool::counts {

using services::Number;

static_assert(sizeof(CountTable::State) == 8);

namespace {

// An entry: the count (4 bytes), the key's size with kChained, the size of
// the bytes kept after " =" with kCountedNow, then the previous entry's
// offset where kChained is set, the key bytes and the kept bytes. Read and
// written by memcpy: entries lie back to back, without padding.
constexpr std::size_t kCountAt = 0;
constexpr std::size_t kKeySizeAt = 4;
constexpr std::size_t kAfterSizeAt = 6;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kPrevious = 4;
constexpr std::uint16_t kChained = 0x8000;     // a line with the key came before
constexpr std::uint16_t kCountedNow = 0x8000;  // the text after " =" is the count's own
constexpr std::uint16_t kSizeBits = 0x7FFF;    // a key is part of a text: at most 32767 bytes

// after_size of a State whose text after " =" is its count's own text.
constexpr std::uint16_t kCounted = 0xFFFF;

// The first blocks are small, so that a count file of a few lines takes
// little; the later ones are of one size, so a place is found by division.
// A byte block is of the size of a huge page: the system then gives it as
// one (platform/memory.h), and a lookup, which lands anywhere in the
// entries, does not also miss the address translation caches.
constexpr std::size_t kFirstByteBlock = 256;
constexpr std::size_t kByteBlock = 2 << 20;
constexpr std::size_t kFirstSlots = 4;

std::size_t byte_block_of(std::uint64_t offset) {
  return offset < kFirstByteBlock ? 0 : 1 + static_cast<std::size_t>((offset - kFirstByteBlock) / kByteBlock);
}
std::uint64_t byte_block_start(std::size_t block) {
  return block == 0 ? 0 : kFirstByteBlock + (block - 1) * std::uint64_t{kByteBlock};
}
std::size_t byte_block_size(std::size_t block) { return block == 0 ? kFirstByteBlock : kByteBlock; }

using services::load;
using services::store;

std::size_t header_size(const char* e) { return (load<std::uint16_t>(e + kKeySizeAt) & kChained) ? kHeader + kPrevious : kHeader; }
std::size_t key_size(const char* e) { return load<std::uint16_t>(e + kKeySizeAt) & kSizeBits; }
std::size_t kept_size(const char* e) { return load<std::uint16_t>(e + kAfterSizeAt) & kSizeBits; }
bool counted_now(const char* e) { return (load<std::uint16_t>(e + kAfterSizeAt) & kCountedNow) != 0; }
std::size_t entry_size(const char* e) { return header_size(e) + key_size(e) + kept_size(e); }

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

namespace {

// One step of the hash: a word taken in and spread over the state.
std::uint64_t hash_step(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * 0x9E3779B97F4A7C15u;
  return state ^ (state >> 32);
}

}  // namespace

// The key is taken in eight bytes at a time, the last word overlapping the
// one before where the size is not a multiple of eight, its size with it,
// and the state is mixed through at the end (the finish of a 64-bit
// MurmurHash3), so that the low bits a slot is chosen by depend on every
// byte. Keys are names of a few dozen bytes; a general byte hash costs more
// per key than its lookup's memory waits.
std::uint32_t CountTable::hash(std::string_view key) {
  const char* p = key.data();
  std::size_t n = key.size();
  std::uint64_t h = hash_step(0x243F6A8885A308D3u, n);
  if (n >= 8) {
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) h = hash_step(h, load<std::uint64_t>(p + i));
    h = hash_step(h, load<std::uint64_t>(p + n - 8));
  } else if (n >= 4) {
    h = hash_step(h, load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)} << 32);
  } else if (n > 0) {
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    h = hash_step(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

char* CountTable::entry_bytes(std::uint32_t at) const {
  std::size_t block = byte_block_of(at);
  return static_cast<char*>(byte_blocks_[block].data()) + (at - byte_block_start(block));
}

std::uint32_t CountTable::block_end(std::size_t block) const { return block_ends_[block]; }

std::size_t CountTable::bytes() const {
  return slot_capacity_ * sizeof(Slot) + byte_block_bytes_;
}

std::size_t CountTable::charged_bytes() const {
  return slot_count_ * sizeof(Slot) + byte_block_bytes_;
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

// The size is compared before the bytes; the bytes follow the header in
// the same cache line or the next.
bool CountTable::has_key(std::uint32_t at, std::string_view key) const {
  const char* e = entry_bytes(at);
  std::size_t n = key.size();
  if (key_size(e) != n) return false;
  return services::same_bytes(e + header_size(e), key.data(), n);
}

std::size_t CountTable::slot_of(std::uint32_t hash, std::string_view key) const {
  std::size_t mask = slot_capacity_ - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.at == kNone) return i;
    if (s.hash == hash && has_key(s.at, key)) return i;
  }
}

void CountTable::prefetch(std::uint32_t hash) const {
  __builtin_prefetch(&slots_[hash & (slot_capacity_ - 1)]);
}

// The line of the first slot on the key's probe whose hash agrees, which
// is the key's but for a rare equal hash: a key that does not stand in its
// first slot is found too. A key of a few dozen bytes after its header often
// runs into the next cache line: both are asked for.
void CountTable::prefetch_line(std::uint32_t hash) const {
  std::size_t mask = slot_capacity_ - 1;
  for (std::size_t i = hash & mask; slots_[i].at != kNone; i = (i + 1) & mask) {
    if (slots_[i].hash != hash) continue;
    const char* e = entry_bytes(slots_[i].at);
    __builtin_prefetch(e);
    __builtin_prefetch(e + 63);
    return;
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
  std::size_t count = slot_capacity_ * 2;
  std::vector<Block> block = empty_slots(count);
  Slot* grown = static_cast<Slot*>(block.front().data());
  std::size_t mask = count - 1;
  for (std::size_t i = 0; i < slot_capacity_; ++i) {
    const Slot& s = slots_[i];
    if (s.at == kNone) continue;
    std::size_t j = s.hash & mask;
    while (grown[j].at != kNone) j = (j + 1) & mask;
    grown[j] = s;
  }
  slot_block_ = std::move(block);
  slots_ = grown;
  slot_capacity_ = count;
}

// The old slots go before the new ones come, which are filled from the
// entries, in the order added, so that each key's slot leads to its last
// line.
void CountTable::resize_slots(std::size_t count) {
  slot_block_.clear();
  slot_block_ = empty_slots(count);
  slots_ = static_cast<Slot*>(slot_block_.front().data());
  slot_capacity_ = count;
  for (Entry e = first(); e != Entry{}; e = next(e)) {
    std::string_view k = key(e);
    std::uint32_t h = hash(k);
    slots_[slot_of(h, k)] = {e.at, h};
  }
}

// The slots the doubling reaches with `keys` keys: grown as soon as one more
// key would fill more than three quarters.
void CountTable::reserve(std::size_t keys, std::size_t budget) {
  std::size_t count = kFirstSlots;
  while (keys * 4 > count * 3 && count < kNone) count *= 2;
  while (count > slot_capacity_ && bytes() - slot_capacity_ * sizeof(Slot) + count * sizeof(Slot) > budget) count /= 2;
  if (count > slot_capacity_) resize_slots(count);
}

CountTable::Line CountTable::add(std::string_view line, std::size_t position, std::size_t budget) {
  return add(line, position, CountTable::hash(line.substr(0, position - 1)), budget);
}

CountTable::Line CountTable::add(std::string_view line, std::size_t position, std::uint32_t key_hash,
                                 std::size_t budget) {
  std::string_view key = line.substr(0, position - 1);
  std::string_view after = line.substr(position + 1);
  Number count = 0;
  bool counted = own_text_of_count(after, count);
  std::size_t kept = counted ? 0 : after.size();
  std::uint32_t hash = key_hash;
  std::size_t slot = slot_of(hash, key);
  bool new_key = slots_[slot].at == kNone;
  std::size_t stored = kHeader + (new_key ? 0 : kPrevious) + key.size() + kept;

  // What the blocks would hold on the way.
  bool new_block = false;
  std::uint64_t at = place_for(stored, new_block);
  if (at + stored > kNone || size_ >= kNone - 1) return kNone;
  std::size_t needed = charged_bytes();
  if (new_block)
    for (std::size_t b = byte_blocks_.size(); b <= byte_block_of(at); ++b) needed += byte_block_size(b);
  bool grow = new_key && (keys_ + 1) * 4 > slot_count_ * 3;
  if (grow) needed += 2 * slot_count_ * sizeof(Slot);
  if (needed > budget) return kNone;
  // A reserved slot table larger than the charged one takes its place in
  // the budget; where the line would take the whole over, the table goes
  // back to the charged size, which the budget holds.
  std::size_t charged = grow ? 2 * slot_count_ : slot_count_;
  bool grow_real = grow && slot_capacity_ < charged;
  if (slot_capacity_ > charged &&
      needed - (grow ? 3 : 1) * slot_count_ * sizeof(Slot) + slot_capacity_ * sizeof(Slot) > budget) {
    resize_slots(charged);
    slot = slot_of(hash, key);
  }

  if (new_block)
    while (byte_blocks_.size() <= byte_block_of(at)) {
      byte_block_bytes_ += byte_block_size(byte_blocks_.size());
      block_ends_.push_back(static_cast<std::uint32_t>(byte_block_start(byte_blocks_.size())));
      byte_blocks_.emplace_back(byte_block_size(byte_blocks_.size()));
    }
  auto offset = static_cast<std::uint32_t>(at);
  char* e = entry_bytes(offset);
  store<Number>(e + kCountAt, count);
  store<std::uint16_t>(e + kKeySizeAt, static_cast<std::uint16_t>(key.size() | (new_key ? 0 : kChained)));
  store<std::uint16_t>(e + kAfterSizeAt, static_cast<std::uint16_t>(kept | (counted ? kCountedNow : 0)));
  char* bytes = e + kHeader;
  if (!new_key) {
    store<std::uint32_t>(bytes, slots_[slot].at);
    bytes += kPrevious;
  }
  if (!key.empty()) std::memcpy(bytes, key.data(), key.size());
  if (kept != 0) std::memcpy(bytes + key.size(), after.data(), kept);
  bytes_end_ = at + stored;
  block_ends_[byte_block_of(at)] = static_cast<std::uint32_t>(bytes_end_);

  auto index = static_cast<Line>(size_++);
  last_added_ = Entry{offset};
  if (new_key) {
    if (grow_real) {
      grow_slots();
      slot = slot_of(hash, key);
    }
    if (grow) slot_count_ *= 2;
    slots_[slot] = {offset, hash};
    ++keys_;
  } else {
    slots_[slot].at = offset;
  }
  return index;
}

CountTable::Entry CountTable::first() const {
  for (std::size_t b = 0; b < byte_blocks_.size(); ++b)
    if (block_end(b) > byte_block_start(b)) return Entry{static_cast<std::uint32_t>(byte_block_start(b))};
  return Entry{};
}

CountTable::Entry CountTable::next(Entry e) const {
  std::size_t block = byte_block_of(e.at);
  std::uint64_t after = e.at + entry_size(entry_bytes(e.at));
  if (after < block_end(block)) return Entry{static_cast<std::uint32_t>(after)};
  for (std::size_t b = block + 1; b < byte_blocks_.size(); ++b)
    if (block_end(b) > byte_block_start(b)) return Entry{static_cast<std::uint32_t>(byte_block_start(b))};
  return Entry{};
}

void CountTable::entries_with_key(std::string_view key, std::uint32_t hash, std::vector<Entry>& entries) const {
  entries.clear();
  for (std::uint32_t at = slots_[slot_of(hash, key)].at; at != kNone;) {
    entries.push_back(Entry{at});
    const char* e = entry_bytes(at);
    at = (load<std::uint16_t>(e + kKeySizeAt) & kChained) ? load<std::uint32_t>(e + kHeader) : kNone;
  }
  std::reverse(entries.begin(), entries.end());
}

std::string_view CountTable::key(Entry e) const {
  const char* bytes = entry_bytes(e.at);
  return {bytes + header_size(bytes), key_size(bytes)};
}

void CountTable::text(Entry e, services::Text& out) const {
  out.clear();
  const char* bytes = entry_bytes(e.at);
  const char* key = bytes + header_size(bytes);
  std::size_t size = key_size(bytes);
  out.append(key, size);
  out.append(" =");
  if (counted_now(bytes)) {
    services::append_own_number_text(out, load<Number>(bytes + kCountAt));
  } else {
    out.append(key + size, kept_size(bytes));
  }
}

char* CountTable::put_text(Entry e, char* out) const {
  const char* bytes = entry_bytes(e.at);
  const char* key = bytes + header_size(bytes);
  std::size_t size = key_size(bytes);
  std::memcpy(out, key, size);
  out += size;
  *out++ = ' ';
  *out++ = '=';
  if (!counted_now(bytes)) {
    std::size_t kept = kept_size(bytes);
    std::memcpy(out, key + size, kept);
    return out + kept;
  }
  return services::put_own_number_text(load<Number>(bytes + kCountAt), out);
}

bool CountTable::plain_count(Entry e, Number& count) const {
  const char* bytes = entry_bytes(e.at);
  if (!counted_now(bytes)) return false;
  Number held = load<Number>(bytes + kCountAt);
  if (!(std::fabs(held) < 1e7f) || static_cast<Number>(static_cast<std::int32_t>(held)) != held) return false;
  count = held == 0 ? 0 : held;  // a zero as its text reads: without a sign
  return true;
}

void CountTable::set_count(Entry e, Number count) {
  char* bytes = entry_bytes(e.at);
  store<Number>(bytes + kCountAt, count);
  store<std::uint16_t>(bytes + kAfterSizeAt, static_cast<std::uint16_t>(kept_size(bytes) | kCountedNow));
}

CountTable::State CountTable::state(Entry e) const {
  const char* bytes = entry_bytes(e.at);
  return {counted_now(bytes) ? kCounted : static_cast<std::uint16_t>(kept_size(bytes)), load<Number>(bytes + kCountAt)};
}

void CountTable::restore(Entry e, State state) {
  char* bytes = entry_bytes(e.at);
  store<Number>(bytes + kCountAt, state.count);
  store<std::uint16_t>(bytes + kAfterSizeAt,
                       static_cast<std::uint16_t>(kept_size(bytes) | (state.after_size == kCounted ? kCountedNow : 0)));
}

void CountTable::clear() {
  byte_blocks_.clear();
  byte_blocks_.shrink_to_fit();
  block_ends_.clear();
  block_ends_.shrink_to_fit();
  bytes_end_ = 0;
  byte_block_bytes_ = 0;
  slot_block_ = empty_slots(kFirstSlots);
  slots_ = static_cast<Slot*>(slot_block_.front().data());
  slot_count_ = kFirstSlots;
  slot_capacity_ = kFirstSlots;
  keys_ = 0;
  size_ = 0;
  last_added_ = Entry{};
}

}  // namespace tool::counts
