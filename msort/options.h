// msort/options.h: the command line of msort.
//
//   msort [-S SIZE] [--parallel=N]
//
// SIZE is the memory bound in bytes, or with a suffix K, M or G (either
// case, powers of 1024); "-S64M" and "-S 64M" both work. N is the number of
// threads that sort, from 1 to 64. Without options: 64M, and as many
// threads as processors, at most 8. Anything else on the line is a usage
// error: msort reads only standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace msort {

inline constexpr std::uint64_t kDefaultMemoryBound = 64ull << 20;
inline constexpr unsigned kDefaultMostThreads = 8;
inline constexpr unsigned kMostThreads = 64;

struct Options {
  std::uint64_t memory_bound = kDefaultMemoryBound;
  unsigned threads = 0;  // 0: not given
};

struct ParsedOptions {
  std::optional<Options> options;  // empty: usage error
  std::string offending;           // the argument that was refused
};

ParsedOptions parse_options(const std::vector<std::string>& args);

// The threads to use: the option's, else processors capped at 8.
unsigned threads_to_use(const Options& options, unsigned processors);

// "64M" -> 67108864. Empty on a malformed, zero or overflowing size.
std::optional<std::uint64_t> parse_size(const std::string& text);

}  // namespace msort
