// tool/count_index.cc: the key index of the count table.

#include "tool/count_index.h"

#include <algorithm>

namespace tool {
namespace {

constexpr std::size_t kFirstSlots = 16;

std::uint32_t hash_of(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// The capacity a vector or string of this capacity takes when one more
// element does not fit: it doubles.
std::size_t grown(std::size_t capacity, std::size_t needed) { return std::max(2 * capacity, needed); }

}  // namespace

CountIndex::CountIndex() : slots_(kFirstSlots) {}

std::size_t CountIndex::find_slot(std::uint32_t hash, std::string_view key) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.first == kNone) return i;
    if (s.hash == hash && key_of(s) == key) return i;
  }
}

void CountIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.first == kNone) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].first != kNone) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void CountIndex::add(Line line, std::string_view key) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  if (next_.size() <= line) next_.resize(line + 1, kNone);
  std::uint32_t hash = hash_of(key);
  Slot& s = slots_[find_slot(hash, key)];
  if (s.first == kNone) {
    s = {keys_.size(), hash, static_cast<std::uint32_t>(key.size()), line, line};
    keys_.append(key);
    ++used_;
    return;
  }
  next_[s.last] = line;
  s.last = line;
}

CountIndex::Line CountIndex::first(std::string_view key) const {
  return slots_[find_slot(hash_of(key), key)].first;
}

void CountIndex::clear() {
  slots_.assign(kFirstSlots, Slot{});
  slots_.shrink_to_fit();
  next_.clear();
  next_.shrink_to_fit();
  keys_.clear();
  keys_.shrink_to_fit();
  used_ = 0;
}

std::size_t CountIndex::bytes() const {
  return slots_.capacity() * sizeof(Slot) + next_.capacity() * sizeof(Line) + keys_.capacity();
}

std::size_t CountIndex::growth_bound(std::size_t key_size) const {
  std::size_t bound = 0;
  if ((used_ + 1) * 2 > slots_.size()) bound += 2 * slots_.size() * sizeof(Slot);
  if (next_.size() == next_.capacity()) bound += grown(next_.capacity(), next_.size() + 1) * sizeof(Line);
  if (keys_.size() + key_size > keys_.capacity()) bound += grown(keys_.capacity(), keys_.size() + key_size) + 1;
  return bound;
}

}  // namespace tool
