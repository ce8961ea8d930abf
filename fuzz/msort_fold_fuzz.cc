// fuzz/msort_fold_fuzz.cc: msort's sort with chunks that fold equal lines,
// against the same sort with plain chunks and against a reference sort.
//
// The input: a header byte (bits 0 and 1: the chunk, 64 KiB times 1, 2, 4
// or 8; bit 2: two threads, and so two chunks; bits 3 to 7: the lines are
// taken 1 to 32 times, each copy turned by a few lines, so that repeats
// come late and often and the fold's judgement and its table's growth are
// met), a byte for the batch size the lines are handed over in (1 to 256),
// then the lines, separated by line feeds; every other byte, zero and
// bytes from 80h on included, stands in a line. Checked: the lines come out
// in the order of unsigned bytes, a prefix first, with every line as often
// as it went in, the same from the folding sort as from the plain one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "msort/external_sort.h"
#include "platform/temp_files.h"

namespace {

struct Collect : msort::LineSink {
  std::vector<std::string> lines;
  void put(std::string_view line, std::uint64_t count) override { lines.insert(lines.end(), count, std::string(line)); }
};

std::vector<std::string> sorted_by_msort(const std::vector<std::string_view>& lines, std::size_t chunk_bytes,
                                         unsigned threads, std::size_t batch, bool fold) {
  msort::SortSettings s;
  s.chunk_bytes = chunk_bytes;
  s.io_buffer_bytes = 4096;
  s.fan_in = 4;
  s.threads = threads;
  s.fold_equal_lines = fold;
  s.scratch_directory = platform::temp_directory();
  msort::ExternalSort sort(s);
  for (std::size_t at = 0; at < lines.size(); at += batch) sort.add(lines.data() + at, std::min(batch, lines.size() - at));
  Collect out;
  sort.finish(out);
  return out.lines;
}

bool byte_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk_bytes = std::size_t{64 << 10} << (data[0] & 3);
  const unsigned threads = (data[0] & 4) != 0 ? 2 : 1;
  const std::size_t copies = 1 + (data[0] >> 3);
  const std::size_t batch = 1 + data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<std::string_view> distinct;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    distinct.push_back(text.substr(at, end - at));
    if (end == text.size()) break;
    at = end + 1;
  }
  std::vector<std::string_view> lines;
  for (std::size_t c = 0; c < copies; ++c)
    for (std::size_t i = 0; i < distinct.size(); ++i) lines.push_back(distinct[(i + 3 * c) % distinct.size()]);

  std::vector<std::string> reference(lines.begin(), lines.end());
  std::sort(reference.begin(), reference.end(), byte_less);
  const std::vector<std::string> folded = sorted_by_msort(lines, chunk_bytes, threads, batch, true);
  fuzz::require(folded == reference, "the folding sort gives the reference order");
  fuzz::require(sorted_by_msort(lines, chunk_bytes, threads, batch, false) == folded,
                "the folding and the plain sort agree");
  return 0;
}
