// services/console/byte_scan.h: finding the first byte of a small set in
// console text. Printed items are mostly character bytes, so eight are
// tested at a time while none of them is below the set's bound, and only
// then one at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace services::console {

// Whether any of the eight bytes of word is below `Below`.
template <unsigned Below>
constexpr bool has_byte_below(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  return ((word - Below * kOnes) & ~word & kHighs) != 0;
}

// Index of the first byte of bytes at or after from that in_set takes, or
// bytes.size(); in_set takes no byte of `Below` or above.
template <unsigned Below, class InSet>
std::size_t first_in_set(std::string_view bytes, std::size_t from, InSet in_set) {
  std::size_t i = from;
  for (;;) {
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if (has_byte_below<Below>(word)) break;
      i += 8;
    }
    std::size_t stop = std::min(i + 8, bytes.size());
    for (; i < stop; ++i)
      if (in_set(static_cast<unsigned char>(bytes[i]))) return i;
    if (i == bytes.size()) return i;
  }
}

}  // namespace services::console
