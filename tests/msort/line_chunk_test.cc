// tests/msort/line_chunk_test.cc: a chunk that folds equal lines: which
// lines it keeps once with a count, when it stops folding, and that its
// lines, counts and order, in memory and through runs, are those of the
// reference sort.

#include "msort/line_chunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msort/external_sort.h"
#include "tests/msort/sort_test_inputs.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;

std::vector<std::string> sorted_out(msort::LineChunk& chunk) {
  chunk.sort(1);
  std::vector<std::string> out;
  for (msort::ChunkCursor c = chunk.cursor(); !c.done(); c.next())
    for (std::uint64_t i = 0; i < c.count(); ++i) out.emplace_back(c.line());
  return out;
}

struct Collect : msort::LineSink {
  std::vector<std::string> lines;
  void put(std::string_view line, std::uint64_t count) override { lines.insert(lines.end(), count, std::string(line)); }
};

// The whole sort, the lines handed over `batch` at a time.
std::vector<std::string> sort_in_batches(const msort::SortSettings& s, const std::vector<std::string>& lines,
                                         std::size_t batch, msort::SortStatistics* statistics = nullptr) {
  msort::ExternalSort sort(s);
  std::vector<std::string_view> views(lines.begin(), lines.end());
  for (std::size_t at = 0; at < views.size(); at += batch)
    sort.add(views.data() + at, std::min(batch, views.size() - at));
  Collect out;
  sort.finish(out);
  if (statistics) *statistics = sort.statistics();
  return out.lines;
}

std::size_t distinct_in(const std::vector<std::string>& lines) {
  return std::set<std::string>(lines.begin(), lines.end()).size();
}

// Takes every line, half of them one at a time and half in batches, as
// the sort command hands them over.
void add_all(msort::LineChunk& chunk, const std::vector<std::string>& lines) {
  std::vector<std::string_view> views(lines.begin(), lines.end());
  for (std::size_t at = 0; at < views.size();) {
    const std::size_t n = std::min<std::size_t>(at % 3 == 0 ? 1 : 300, views.size() - at);
    ASSERT_EQ(chunk.add(views.data() + at, n), n);
    at += n;
  }
}

// Lines that share their first eight bytes or all but their last, differ
// only in length or in zero bytes, hold bytes from 80h on, or are empty:
// a fold that looked at too few bytes or at the padded key alone would
// join them.
std::vector<std::string> near_equal_lines() {
  std::vector<std::string> pool = {"", "a", std::string("a\0", 2), std::string("\0", 1), "abcdefgh",
                                   "abcdefghi", "abcdefgh\x80", "abcdefgh\xff", std::string(40, 'x'),
                                   std::string(39, 'x') + "y", std::string(41, 'x'), "\x81\x82", "\x81\x83"};
  for (int i = 0; i < 200; ++i) {
    std::string name = "C:\\TEXTE\\BRIEFE\\F";
    name += std::to_string(i);
    name += ".TXT";
    pool.push_back(name);
  }
  std::vector<std::string> lines;
  for (std::size_t round = 0; round < 30; ++round)
    for (std::size_t i = 0; i < pool.size(); ++i) lines.push_back(pool[(i * 7 + round) % pool.size()]);
  return lines;
}

std::vector<std::string> distinct_paths(std::size_t count) {
  std::vector<std::string> lines = msort_test::path_lines(count, 5);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i] += '#';
    lines[i] += std::to_string(i);
  }
  return lines;
}

// Distinct lines with a repeat now and then, too few for the fold to pay.
std::vector<std::string> rare_repeats() {
  std::vector<std::string> lines = distinct_paths(20000);
  for (std::size_t i = 100; i < lines.size(); i += 97) lines[i] = lines[i - 50];
  return lines;
}

// 1500 distinct lines of 150 bytes, drawn at random: they repeat so often
// that the fold goes on, and fill a chunk of 256 KiB before all are in.
std::vector<std::string> long_names_drawn(std::size_t count, unsigned seed) {
  std::vector<std::string> pool;
  for (int i = 0; i < 1500; ++i) {
    std::string name = "D:\\ARCHIV\\";
    name += std::to_string(i * 7919);
    name += '\\';
    pool.push_back(name + std::string(150 - name.size(), static_cast<char>('A' + i % 26)));
  }
  std::mt19937 rng(seed);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(pool[rng() % pool.size()]);
  return lines;
}

struct FoldCase {
  const char* name;
  std::function<std::vector<std::string>()> input;
  bool still_folding;  // once every line is in
};

class FoldingChunk : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldingChunk, KeepsEveryLineAndItsCountInTheReferenceOrder) {
  const std::vector<std::string> lines = GetParam().input();
  msort::LineChunk chunk(16 * kMiB, true);
  add_all(chunk, lines);
  EXPECT_EQ(chunk.counted(), GetParam().still_folding);
  EXPECT_EQ(chunk.line_count(), GetParam().still_folding ? distinct_in(lines) : lines.size());
  EXPECT_EQ(sorted_out(chunk), msort_test::reference_sorted(lines));
  // Cleared, the chunk folds again from the start.
  chunk.clear();
  add_all(chunk, msort_test::pooled_lines(3000, 40, 10, 'a', 'c', 8));
  EXPECT_TRUE(chunk.counted());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FoldingChunk,
    ::testing::Values(
        FoldCase{"NamesMetManyTimes", [] { return msort_test::pooled_lines(60000, 5000, 30, 0x20, 0xff, 1); }, true},
        FoldCase{"NearEqualLines", near_equal_lines, true},
        FoldCase{"OnlyEmptyLines", [] { return std::vector<std::string>(5000, ""); }, true},
        FoldCase{"EveryByteValue", [] { return msort_test::pooled_lines(30000, 3000, 12, 0, 255, 2); }, true},
        FoldCase{"DistinctLines", [] { return distinct_paths(30000); }, false},
        FoldCase{"RareRepeatsUnfoldedIntoRecords", rare_repeats, false},
        FoldCase{"DistinctFirstThenRepeats",
                 [] {
                   std::vector<std::string> lines = rare_repeats();
                   const std::vector<std::string> first(lines.begin(), lines.begin() + 5000);
                   for (int i = 0; i < 4; ++i) lines.insert(lines.end(), first.begin(), first.end());
                   return lines;
                 },
                 false}),
    [](const ::testing::TestParamInfo<FoldCase>& p) { return std::string(p.param.name); });

TEST(FoldingChunk, SmallChunksAndChunksAskedNotToDoNotFold) {
  const std::vector<std::string> lines = msort_test::pooled_lines(1000, 10, 8, 'a', 'c', 4);
  for (auto [capacity, fold] : {std::pair{std::size_t{32} << 10, true}, std::pair{kMiB, false}}) {
    msort::LineChunk chunk(capacity, fold);
    add_all(chunk, lines);
    EXPECT_FALSE(chunk.counted());
    EXPECT_EQ(chunk.line_count(), lines.size());
    EXPECT_EQ(sorted_out(chunk), msort_test::reference_sorted(lines));
  }
}

TEST(FoldingChunk, FullRefusesTheLineAndKeepsWhatItHolds) {
  const std::vector<std::string> lines = long_names_drawn(20000, 6);
  msort::LineChunk chunk(256 << 10, true);
  std::vector<std::string_view> views(lines.begin(), lines.end());
  const std::size_t taken = chunk.add(views.data(), views.size());
  ASSERT_LT(taken, lines.size());
  EXPECT_TRUE(chunk.counted());
  EXPECT_FALSE(chunk.add(lines[taken]));
  EXPECT_EQ(sorted_out(chunk), msort_test::reference_sorted({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(taken)}));
}

TEST(FoldingChunk, KeepsItsTableWhereNoFillHasTouchedTheBlock) {
  // A plain fill to the brim leaves no untouched room: the next fill may
  // not add a table beside the pages the first one kept.
  msort::LineChunk chunk(1 * kMiB, true);
  const std::vector<std::string> distinct = distinct_paths(60000);
  std::size_t taken = 0;
  while (taken < distinct.size() && chunk.add(distinct[taken])) ++taken;
  ASSERT_LT(taken, distinct.size());
  chunk.clear();
  const std::vector<std::string> repeats = msort_test::pooled_lines(5000, 50, 10, 'a', 'c', 14);
  add_all(chunk, repeats);
  EXPECT_FALSE(chunk.counted());
  EXPECT_EQ(sorted_out(chunk), msort_test::reference_sorted(repeats));
}

TEST(FoldingChunk, TakesALineLargerThanItselfAlone) {
  msort::LineChunk chunk(64 << 10, true);
  const std::string huge(100 << 10, 'h');
  ASSERT_TRUE(chunk.add(huge));
  EXPECT_FALSE(chunk.add("x"));
  EXPECT_EQ(sorted_out(chunk), std::vector<std::string>{huge});
  chunk.clear();
  add_all(chunk, std::vector<std::string>(5000, "again"));
  EXPECT_TRUE(chunk.counted());
  EXPECT_EQ(chunk.line_count(), 1u);
}

// The whole sort with folding chunks: runs of counted lines, their merge,
// the last chunk merged from memory, on one thread and on two chunks.
struct RunCase {
  const char* name;
  std::size_t chunk_bytes;
  unsigned threads;
  std::function<std::vector<std::string>()> input;
  std::size_t least_runs;
};

class ExternalSortFolding : public ::testing::TestWithParam<RunCase> {};

TEST_P(ExternalSortFolding, GivesTheReferenceOrder) {
  const RunCase& c = GetParam();
  test_support::ScratchDir dir;
  msort::SortSettings s;
  s.chunk_bytes = c.chunk_bytes;
  s.io_buffer_bytes = 4096;
  s.fan_in = 4;
  s.threads = c.threads;
  s.fold_equal_lines = true;
  s.scratch_directory = dir.path();
  const std::vector<std::string> lines = c.input();
  msort::SortStatistics statistics;
  EXPECT_EQ(sort_in_batches(s, lines, 100, &statistics), msort_test::reference_sorted(lines));
  EXPECT_GE(statistics.runs_written, c.least_runs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalSortFolding,
    ::testing::Values(
        RunCase{"InMemory", 8 * kMiB, 1, [] { return msort_test::pooled_lines(100000, 3000, 24, 'a', 'k', 7); }, 0},
        RunCase{"RunsOfCounts", 256 << 10, 1, [] { return long_names_drawn(20000, 9); }, 3},
        RunCase{"RunsOfUnfoldedChunks", 256 << 10, 1, [] { return msort_test::pooled_lines(100000, 20000, 30, 'a', 'z', 9); }, 3},
        RunCase{"TwoChunksLastFromMemory", 1 * kMiB, 2,
                [] { return msort_test::pooled_lines(80000, 12000, 24, 'a', 'z', 10); }, 1},
        RunCase{"TwoChunksUnfolding", 1 * kMiB, 3, [] { return msort_test::pooled_lines(60000, 1000000, 20, 'a', 'z', 12); }, 1}),
    [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

// The bytes of lines as an input file holds them, each with its CR LF.
std::uint64_t input_size(const std::vector<std::string>& lines) {
  std::uint64_t input = 0;
  for (const std::string& l : lines) input += l.size() + 2;
  return input;
}

// Chunk sizes, pools, lengths and threads (from first_thread on, drawn
// among thread_choices) drawn at random, so that the fold stops, fills and
// unfolds at every kind of place; with told_size, the input's size is told
// (now and then less than it is), so that one chunk or two, folding or
// not, fill, spill and unfold at every kind of place.
void sort_drawn_settings(unsigned seed, unsigned first_thread, unsigned thread_choices, bool told_size) {
  std::mt19937 rng(seed);
  for (int round = 0; round < 24; ++round) {
    test_support::ScratchDir dir;
    msort::SortSettings s;
    s.chunk_bytes = (64u << 10) << (rng() % 5);
    s.io_buffer_bytes = 4096;
    s.fan_in = 2 + rng() % 6;
    s.threads = static_cast<unsigned>(first_thread + rng() % thread_choices);
    s.fold_equal_lines = true;
    s.scratch_directory = dir.path();
    const std::size_t distinct = std::size_t{50} << (rng() % 11);
    const std::vector<std::string> lines =
        msort_test::pooled_lines(20000 + rng() % 20000, distinct, 1 + rng() % 60, 0, 255, static_cast<unsigned>(round));
    if (told_size) {
      const std::uint64_t input = input_size(lines);
      s.input_bytes = rng() % 4 == 0 ? input / 3 : input;
    }
    ASSERT_EQ(sort_in_batches(s, lines, 1 + rng() % 300), msort_test::reference_sorted(lines)) << "round " << round;
  }
}

TEST(ExternalSortFolding, DrawnSettingsGiveTheReferenceOrder) { sort_drawn_settings(2027, 1, 3, false); }

// Told the input's size, a chunk folds only an input that holds each of
// its lines many times over; untold, it folds both.
struct JudgedCase {
  const char* name;
  std::size_t lines, distinct;
  bool told, still_folding;
};
void PrintTo(const JudgedCase& c, std::ostream* os) { *os << c.name; }

class FoldJudgedByInputSize : public ::testing::TestWithParam<JudgedCase> {};

TEST_P(FoldJudgedByInputSize, KeepsEveryLineInTheReferenceOrder) {
  const JudgedCase& c = GetParam();
  const std::vector<std::string> lines = msort_test::pooled_lines(c.lines, c.distinct, 30, 'a', 'z', 4);
  msort::LineChunk chunk(16 * kMiB, true, c.told ? input_size(lines) : 0);
  add_all(chunk, lines);
  EXPECT_EQ(chunk.counted(), c.still_folding);
  EXPECT_EQ(sorted_out(chunk), msort_test::reference_sorted(lines));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FoldJudgedByInputSize,
                         ::testing::Values(JudgedCase{"TenTimesEach", 60000, 6000, true, true},
                                           JudgedCase{"ThreeTimesEach", 18000, 6000, true, false},
                                           JudgedCase{"ThreeTimesEachUntold", 18000, 6000, false, true}),
                         [](const ::testing::TestParamInfo<JudgedCase>& p) { return std::string(p.param.name); });

// The same on three threads or more, with the input's size told.
TEST(ExternalSortFolding, DrawnSettingsOnManyThreadsGiveTheReferenceOrder) { sort_drawn_settings(2028, 3, 6, true); }

}  // namespace
