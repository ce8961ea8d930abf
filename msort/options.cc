// msort/options.cc: parsing the command line of msort/options.h.

#include "msort/options.h"

#include <algorithm>
#include <charconv>

namespace msort {
namespace {

const std::string kParallel = "--parallel=";

// Takes plain decimal digits only: from_chars skips no blanks and accepts no plus sign, and
// stopping short of the end, as in "12x", refuses the text. A number beyond 64 bits is an error
// too.
std::optional<std::uint64_t> parse_number(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// The range is checked at full width, so the narrowing cast cannot turn a huge number into a small
// valid one.
std::optional<unsigned> parse_threads(const std::string& text) {
  std::optional<std::uint64_t> n = parse_number(text);
  if (!n || *n == 0 || *n > kMostThreads) return std::nullopt;
  return static_cast<unsigned>(*n);
}

int suffix_shift(char c) {
  switch (c) {
    case 'k': case 'K': return 10;
    case 'm': case 'M': return 20;
    case 'g': case 'G': return 30;
    default: return -1;
  }
}

}  // namespace

std::optional<std::uint64_t> parse_size(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int shift = suffix_shift(text.back());
  // A lone suffix such as "M" leaves an empty text here, which parse_number() refuses.
  std::optional<std::uint64_t> n = parse_number(shift < 0 ? text : text.substr(0, text.size() - 1));
  if (!n || *n == 0) return std::nullopt;
  if (shift < 0) return n;
  // Checked before shifting, since the shift would drop high bits silently: 17179869183G passes,
  // while 17179869184G would be 2^64 and is refused.
  if (*n > (UINT64_MAX >> shift)) return std::nullopt;
  return *n << shift;
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::uint64_t> size;
    std::optional<unsigned> threads;
    // A "-S" with nothing after it matches no branch and is refused below under its own name.
    if (a == "-S" && i + 1 < args.size()) {
      size = parse_size(args[++i]);
      // Here i already points at the value, so the value is reported, not "-S".
      if (!size) return {std::nullopt, args[i]};
    } else if (a.size() > 2 && a.starts_with("-S")) {
      size = parse_size(a.substr(2));
    } else if (a.starts_with(kParallel)) {
      threads = parse_threads(a.substr(kParallel.size()));
    }
    // An unknown argument and a malformed value both leave size and threads empty and end as the
    // offending argument. A repeated option overrides the earlier one.
    if (size) o.memory_bound = *size;
    else if (threads) o.threads = *threads;
    else return {std::nullopt, a};
  }
  return {o, {}};
}

unsigned threads_to_use(const Options& options, unsigned processors) {
  if (options.threads != 0) return options.threads;
  // The lower limit gives one thread even when processors is 0.
  return std::clamp(processors, 1u, kDefaultMostThreads);
}

}  // namespace msort
