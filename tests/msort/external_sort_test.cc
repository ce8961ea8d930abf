// tests/msort/external_sort_test.cc: chunks, runs and merge passes with
// tiny sizes, so that many runs and several passes, or one wide merge,
// happen on small inputs.

#include "msort/external_sort.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "msort/sort_failure.h"
#include "tests/msort/sort_test_inputs.h"
#include "tests/support/scratch_dir.h"

namespace {

// Sorts lines through ExternalSort with settings chosen to force or to avoid runs, and compares
// the result with a reference sort. A test makes its scratch directory before the sort, so that
// the directory outlives it, adds the lines, calls finish with a collecting sink and only then
// reads the statistics. Further tests cover a last chunk kept in memory, an input size told
// beforehand, a scratch directory that is missing, and the sizes derived from a memory bound.
struct Collect : msort::LineSink {
  std::vector<std::string> lines;
  // Equal lines may arrive as one line with a count, so each is written out count times to match
  // the reference list element by element. The string made from the view is a copy, which stays
  // valid whatever the sort does with its buffers afterwards.
  void put(std::string_view line, std::uint64_t count) override {
    for (std::uint64_t i = 0; i < count; ++i) lines.emplace_back(line);
  }
};

struct SortCase {
  const char* name;
  std::size_t chunk_bytes, io_buffer_bytes, fan_in;
  unsigned threads;
  // A function, not a list: the lines are built when the test runs, not when the cases are
  // registered.
  std::function<std::vector<std::string>()> input;
  // Lower bounds, so a case still holds if the sort writes more runs or makes more passes than it
  // needs to.
  std::size_t least_runs, least_passes;
};

msort::SortSettings settings_for(const SortCase& c, const std::string& dir) {
  msort::SortSettings s;
  s.chunk_bytes = c.chunk_bytes;
  s.io_buffer_bytes = c.io_buffer_bytes;
  s.fan_in = c.fan_in;
  s.threads = c.threads;
  s.scratch_directory = dir;
  return s;
}

class ExternalSortCases : public ::testing::TestWithParam<SortCase> {};

TEST_P(ExternalSortCases, GivesTheReferenceOrder) {
  const SortCase& c = GetParam();
  test_support::ScratchDir dir;
  const std::vector<std::string> lines = c.input();
  msort::ExternalSort sort(settings_for(c, dir.path()));
  for (const std::string& l : lines) sort.add(l);
  Collect out;
  sort.finish(out);
  EXPECT_EQ(out.lines, msort_test::reference_sorted(lines));
  EXPECT_GE(sort.statistics().runs_written, c.least_runs);
  EXPECT_GE(sort.statistics().merge_passes, c.least_passes);
  // More runs than fan_in may not be merged at once; they have to go through further passes.
  EXPECT_LE(sort.statistics().widest_merge, c.fan_in);
}

std::vector<std::string> with_oversized_lines() {
  auto lines = msort_test::pooled_lines(2000, 300, 20, 'a', 'e', 21);
  lines.insert(lines.begin() + 500, std::string(3000, 'c'));  // larger than a chunk
  // The same line again, so that equal lines larger than a chunk must meet in the merge. Position
  // 900 already counts the line inserted before it.
  lines.insert(lines.begin() + 900, std::string(3000, 'c'));
  lines.push_back(std::string(10000, 'a'));
  return lines;
}

// Empty lines must cost room beyond their text: 500 of them have to leave a 256-byte chunk at
// least twice. With a fan-in of two a pass at best halves the runs, so 100 become 50, 25, 13, 7
// and 4 after five passes, and five is a lower bound there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalSortCases,
    ::testing::Values(
        SortCase{"Empty", 1024, 64, 2, 1, [] { return std::vector<std::string>{}; }, 0, 0},
        SortCase{"OnlyEmptyLines", 256, 32, 2, 1, [] { return std::vector<std::string>(500, ""); }, 2, 1},
        SortCase{"FitsInOneChunk", 1 << 20, 4096, 4, 1, [] { return msort_test::path_lines(5000, 1); }, 0, 0},
        SortCase{"ManyRunsSeveralPassesFanInTwo", 600, 32, 2, 1,
                 [] { return msort_test::pooled_lines(6000, 900, 24, 'a', 'f', 2); }, 100, 5},
        SortCase{"UnevenGroupsFanInThree", 700, 40, 3, 1,
                 [] { return msort_test::pooled_lines(4000, 4000, 16, 0, 255, 3); }, 50, 3},
        SortCase{"OneWideMerge", 4096, 64, 64, 1, [] { return msort_test::path_lines(6000, 4); }, 40, 0},
        SortCase{"DuplicatesAcrossRuns", 512, 32, 5, 1, [] { return std::vector<std::string>(3000, "SAME"); }, 10, 1},
        SortCase{"LinesLargerThanTheChunk", 2048, 64, 3, 1, with_oversized_lines, 10, 1},
        SortCase{"ThreadsInOneChunk", 16 << 20, 1 << 16, 8, 4,
                 [] { return msort_test::pooled_lines(200000, 50000, 12, 'a', 'z', 5); }, 0, 0},
        SortCase{"ThreadsAndRuns", 4 << 20, 1 << 12, 2, 3,
                 [] { return msort_test::pooled_lines(400000, 80000, 14, 'a', 'k', 6); }, 3, 1}),
    [](const ::testing::TestParamInfo<SortCase>& param) { return std::string(param.param.name); });

TEST(ExternalSort, NeedsNoScratchFileWhenEverythingFits) {
  test_support::ScratchDir dir;
  // Nothing creates this directory. A sort that tried to open a scratch file in it would throw, as
  // the ScratchFailure test shows.
  msort::SortSettings s = msort::SortSettings::for_memory_bound(1 << 20, 1, dir.file("missing"));
  msort::ExternalSort sort(s);
  for (int i = 0; i < 100; ++i) sort.add("line " + std::to_string(i));
  Collect out;
  sort.finish(out);
  EXPECT_EQ(out.lines.size(), 100u);
}

// With two chunks and one run written, the last chunk stays in memory and
// is merged with that run; with more runs it goes to a run like the others.
struct JoinCase {
  const char* name;
  std::size_t lines;
  // The width counts every input of the merge, the chunk in memory included: one run and that
  // chunk make two.
  std::size_t runs, widest;
};
// GoogleTest finds this function by the argument's type; without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class LastChunk : public ::testing::TestWithParam<JoinCase> {};

TEST_P(LastChunk, IsMergedFromMemoryBesideASingleRun) {
  test_support::ScratchDir dir;
  msort::SortSettings s;
  s.chunk_bytes = 1 << 20;  // two chunks of 512 KiB
  s.io_buffer_bytes = 4096;
  s.fan_in = 8;
  s.threads = 2;
  s.scratch_directory = dir.path();
  // Many lines equal across the chunks, so that the run holds counts.
  const std::vector<std::string> lines = msort_test::pooled_lines(GetParam().lines, 3000, 20, 'a', 'k', 11);
  msort::ExternalSort sort(s);
  for (const std::string& l : lines) sort.add(l);
  Collect out;
  sort.finish(out);
  EXPECT_EQ(out.lines, msort_test::reference_sorted(lines));
  // An exact number here: a last chunk written out needlessly would make two runs of the one
  // expected in the first case.
  EXPECT_EQ(sort.statistics().runs_written, GetParam().runs);
  EXPECT_EQ(sort.statistics().widest_merge, GetParam().widest);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastChunk,
                         ::testing::Values(JoinCase{"OneRunBeforeIt", 30000, 1, 2},
                                           JoinCase{"TwoRunsBeforeIt", 45000, 3, 3}),
                         [](const ::testing::TestParamInfo<JoinCase>& p) { return std::string(p.param.name); });

// A plain sort on several threads whose input is known to fit into the
// whole room keeps one chunk and writes no run, where two halves would
// spill; an input larger than it was said to be, or too large to fit, still
// comes out whole through runs.
struct KnownSizeCase {
  const char* name;
  std::size_t lines;
  std::uint64_t input_bytes;  // as told to the sort
  bool runs;
};
void PrintTo(const KnownSizeCase& c, std::ostream* os) { *os << c.name; }

class KnownInputSize : public ::testing::TestWithParam<KnownSizeCase> {};

TEST_P(KnownInputSize, KeepsOneChunkOnlyWhereItFits) {
  test_support::ScratchDir dir;
  const KnownSizeCase& c = GetParam();
  msort::SortSettings s;
  s.chunk_bytes = 1 << 20;
  s.io_buffer_bytes = 4096;
  s.fan_in = 8;
  s.threads = 4;
  s.input_bytes = c.input_bytes;
  s.scratch_directory = dir.path();
  const std::vector<std::string> lines = msort_test::path_lines(c.lines, 7);
  // Two measures of the same lines. The first is their size in a file, with two bytes of line end
  // each, to compare with the size told; the second is their text plus a record each, to compare
  // with the room in the chunk.
  std::uint64_t input = 0, held = 0;
  for (const std::string& l : lines) {
    input += l.size() + 2;
    held += l.size() + sizeof(msort::LineRecord);
  }
  // If the lines fitted into half the room, a sort that splits it into two chunks would write no
  // run either, and the case would prove nothing.
  ASSERT_GT(held, s.chunk_bytes / 2) << "the lines would fit into half the room";
  if (!c.runs) {
    ASSERT_LE(input, c.input_bytes) << "the size told is less than the input";
  }
  msort::ExternalSort sort(s);
  for (const std::string& l : lines) sort.add(l);
  Collect out;
  sort.finish(out);
  EXPECT_EQ(out.lines, msort_test::reference_sorted(lines));
  EXPECT_EQ(sort.statistics().runs_written != 0, c.runs);
}

INSTANTIATE_TEST_SUITE_P(Cases, KnownInputSize,
                         ::testing::Values(KnownSizeCase{"Fits", 20000, 600 << 10, false},
                                           KnownSizeCase{"SizeNotKnown", 20000, 0, true},
                                           KnownSizeCase{"LargerThanSaid", 60000, 600 << 10, true},
                                           KnownSizeCase{"TooLargeToFit", 60000, 2 << 20, true}),
                         [](const ::testing::TestParamInfo<KnownSizeCase>& p) { return std::string(p.param.name); });

class ScratchFailure : public ::testing::TestWithParam<unsigned> {};

TEST_P(ScratchFailure, IsThrownToTheCallerAlsoFromTheSpillThread) {
  test_support::ScratchDir dir;
  // The bound of 1 is raised to small working sizes. The text of the 10000 lines alone comes to
  // 88890 bytes.
  msort::SortSettings s = msort::SortSettings::for_memory_bound(1, GetParam(), dir.file("missing"));
  msort::ExternalSort sort(s);
  // Both add and finish stand inside the try, as a failure on another thread can reach the caller
  // in a later call than the one that led to it.
  try {
    for (int i = 0; i < 10000; ++i) sort.add("line " + std::to_string(i));
    Collect out;
    sort.finish(out);
    FAIL() << "no scratch file was needed";
  } catch (const msort::SortFailure& f) {
    EXPECT_EQ(f.step, msort::Step::create_scratch);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ScratchFailure, ::testing::Values(1u, 3u));

TEST(SortSettings, StayWithinTheMemoryBound) {
  for (std::uint64_t bound : {64ull << 20, 1ull << 20, 256ull << 10, 1ull << 30}) {
    msort::SortSettings s = msort::SortSettings::for_memory_bound(bound, 8, "/tmp");
    // Each of the two sums must fit by itself; nothing here asks that the chunk and all merge
    // buffers fit together.
    EXPECT_LE(s.chunk_bytes + s.io_buffer_bytes, bound) << bound;
    EXPECT_LE((s.fan_in + 1) * s.io_buffer_bytes, bound) << bound;
    // A merge of fewer than two runs would never reduce their number.
    EXPECT_GE(s.fan_in, 2u);
  }
}

TEST(SortSettings, RaiseTinyBoundsToWorkingSizes) {
  // Here the sizes exceed the bound given, so the rule of the test above holds only for bounds
  // that are not tiny. Zero threads likewise become one.
  msort::SortSettings s = msort::SortSettings::for_memory_bound(1, 0, "/tmp");
  EXPECT_GE(s.chunk_bytes, 4096u);
  EXPECT_GE(s.io_buffer_bytes, 4096u);
  EXPECT_EQ(s.fan_in, 2u);
  EXPECT_EQ(s.threads, 1u);
}

}  // namespace
