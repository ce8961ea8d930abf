// services/first_bytes.h: a set of byte values, the bytes a wanted line may
// begin with.
//
// A reader that tests many lines for the few a caller wants asks the test
// only about the lines that begin with a byte of the set (and about empty
// lines): one look into the set instead of a call for every line. The full
// set, the default, asks about every line.
#pragma once

#include <cstdint>
#include <string_view>

namespace services {

struct FirstBytes {
  std::uint64_t bits[4] = {~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};

  // The set of just these bytes.
  static constexpr FirstBytes only(std::string_view bytes) {
    FirstBytes set;
    for (std::uint64_t& w : set.bits) w = 0;
    for (char c : bytes) set.add(static_cast<unsigned char>(c));
    return set;
  }
  constexpr void add(unsigned char b) { bits[b >> 6] |= std::uint64_t{1} << (b & 63); }
  constexpr bool has(unsigned char b) const { return ((bits[b >> 6] >> (b & 63)) & 1) != 0; }
  friend constexpr bool operator==(const FirstBytes&, const FirstBytes&) = default;
};

}  // namespace services
