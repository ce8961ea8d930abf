// services/unaligned.h: values read from and written to bytes at any
// address, and the equality of two byte ranges a word at a time.
//
// The count table and msort's folding chunk keep lengths, counts and keys
// packed in their blocks, at offsets of no particular alignment; memcpy of
// a fixed size compiles to one load or store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace services {

template <class T>
T load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <class T>
void store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Whether the n bytes at a and at b are the same. Eight bytes or more are
// compared a word at a time, the last word overlapping the one before,
// without a call of the general compare: names and keys are a few words
// long.
inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i + 8 < n; i += 8) differ |= load<std::uint64_t>(a + i) ^ load<std::uint64_t>(b + i);
  differ |= load<std::uint64_t>(a + n - 8) ^ load<std::uint64_t>(b + n - 8);
  return differ == 0;
}

}  // namespace services
