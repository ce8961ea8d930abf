// tool/count_index.cc: the key index of the count table.

#include "tool/count_index.h"

namespace tool {
namespace {

std::uint64_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

CountIndex::CountIndex() : slots_(1024) {}

std::size_t CountIndex::find_slot(std::uint64_t hash, std::string_view key) const {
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
  std::uint64_t hash = hash_of(key);
  Slot& s = slots_[find_slot(hash, key)];
  if (s.first == kNone) {
    s = {hash, line, line, keys_.size(), key.size()};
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
  slots_.assign(1024, Slot{});
  next_.clear();
  next_.shrink_to_fit();
  keys_.clear();
  keys_.shrink_to_fit();
  used_ = 0;
}

std::size_t CountIndex::bytes() const {
  return slots_.size() * sizeof(Slot) + next_.capacity() * sizeof(Line) + keys_.capacity();
}

}  // namespace tool
