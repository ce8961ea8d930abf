// tests/msort/sort_test_inputs.h: seeded line sets for the sort tests, and
// the reference order they are checked against.
//
// The generators aim at the sort's hard cases: many duplicates, long shared
// prefixes, lines that are prefixes of others, every byte value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace msort_test {

// The order msort promises, spelled out independently: unsigned bytes, a
// prefix first.
inline bool reference_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

inline std::vector<std::string> reference_sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(), reference_less);
  return lines;
}

// Lines of length 0 .. max_length over the bytes [low, high], drawn from a
// pool of `distinct` lines, so that duplicates abound.
inline std::vector<std::string> pooled_lines(std::size_t count, std::size_t distinct, std::size_t max_length,
                                             unsigned low, unsigned high, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> pool;
  for (std::size_t i = 0; i < distinct; ++i) {
    std::string s(rng() % (max_length + 1), '\0');
    for (char& c : s) c = static_cast<char>(low + rng() % (high - low + 1));
    pool.push_back(s);
  }
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(pool[rng() % pool.size()]);
  return lines;
}

// DOS paths with shared directories, as the name list holds them.
inline std::vector<std::string> path_lines(std::size_t count, unsigned seed) {
  // "R\232CKEN" is RÜCKEN in code page 437 (Ü is 9Ah); an octal escape ends
  // after three digits, where a hex escape would swallow the C.
  static const char* dirs[] = {"TEXTE", "DATEN", "BRIEFE", "R\232CKEN", "ALT"};
  std::mt19937 rng(seed);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string s = "C:\\";
    for (std::size_t d = 0, n = 1 + rng() % 3; d < n; ++d) s += std::string(dirs[rng() % 5]) + "\\";
    s += std::string("F") + std::to_string(rng() % (count / 4 + 1)) + ".TXT";
    lines.push_back(s);
  }
  return lines;
}

}  // namespace msort_test
