// msort/line_order.h: the order of the sorted output.
//
// Lines are compared as unsigned bytes, first differing byte decides; a line
// that is a prefix of another comes first, so the empty line is the least of
// all. Every sorting and merging step of msort uses these functions, so the
// in-memory sort, the runs on disk and the merge cannot disagree.
//
// A prefix key holds a line's bytes from some depth on, eight of them, big
// endian and padded with zero bytes, so that comparing two keys as numbers
// compares those eight bytes. Lines may hold any byte, zero included: equal
// keys alone never decide that two lines are equal.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace msort {

// Eight bytes at p as one big-endian number.
inline std::uint64_t load_big_endian(const char* p) {
  std::uint64_t raw;
  std::memcpy(&raw, p, 8);
  if constexpr (std::endian::native == std::endian::little) raw = __builtin_bswap64(raw);
  return raw;
}

// Bytes depth .. depth+7 of line (zero where the line has ended) as one
// big-endian number.
inline std::uint64_t prefix_key(std::string_view line, std::size_t depth = 0) {
  if (depth >= line.size()) return 0;
  const std::size_t left = line.size() - depth;
  if (left >= 8) return load_big_endian(line.data() + depth);
  const auto* p = reinterpret_cast<const unsigned char*>(line.data()) + depth;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < left; ++i) key |= std::uint64_t{p[i]} << (56 - 8 * i);
  return key;
}

// memcmp for the short stretches that lines differ in, eight bytes a step,
// without a call.
inline int compare_bytes(const char* a, const char* b, std::size_t n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    const std::uint64_t x = load_big_endian(a);
    const std::uint64_t y = load_big_endian(b);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; n != 0; ++a, ++b, --n) {
    const auto x = static_cast<unsigned char>(*a);
    const auto y = static_cast<unsigned char>(*b);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// <0, 0, >0 as a sorts before, equal to, after b.
inline int compare_lines(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n != 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// compare_lines for two lines whose prefix keys at depth 0 are known.
inline int compare_keyed(std::uint64_t key_a, std::string_view a, std::uint64_t key_b, std::string_view b) {
  if (key_a != key_b) return key_a < key_b ? -1 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  if (n > 8) {
    int c = compare_bytes(a.data() + 8, b.data() + 8, n - 8);
    if (c != 0) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace msort
