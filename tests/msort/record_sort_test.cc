// tests/msort/record_sort_test.cc: the radix sort of records against the
// reference order, on inputs that take each of its paths.

#include "msort/record_sort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "msort/line_order.h"
#include "platform/fault_injection.h"
#include "tests/msort/sort_test_inputs.h"

namespace {

// Packs lines into one arena with their records, as a chunk does, sorts
// them (on `threads` threads, 0 for the one-thread sort) and reads them
// back.
std::vector<std::string> sort_through_records(const std::vector<std::string>& lines, unsigned threads = 0) {
  std::string arena;
  std::vector<msort::LineRecord> records;
  for (const std::string& l : lines) {
    // The offset is the arena's size before the line is appended, so the record has to be made
    // first. For "ab" and "c" the records hold offsets 0 and 2 and lengths 2 and 1. Offsets stay
    // valid when the arena grows and moves; pointers would not, which is why arena.data() is taken
    // only after the loop.
    records.push_back({msort::prefix_key(l), static_cast<std::uint32_t>(arena.size()),
                       static_cast<std::uint32_t>(l.size())});
    arena += l;
  }
  if (threads == 0)
    msort::sort_records(records.data(), records.data() + records.size(), arena.data());
  else
    msort::sort_records_parallel(records.data(), records.data() + records.size(), arena.data(), threads);
  std::vector<std::string> out;
  // Copied into strings, because the arena ends with this function.
  for (const msort::LineRecord& r : records) out.emplace_back(msort::line_of(r, arena.data()));
  return out;
}

struct Input {
  const char* name;
  // A function, so that a large input is built when its test runs, not when the tests are
  // registered.
  std::function<std::vector<std::string>()> make;
};

class RecordSort : public ::testing::TestWithParam<Input> {};

TEST_P(RecordSort, GivesTheReferenceOrder) {
  const std::vector<std::string> lines = GetParam().make();
  EXPECT_EQ(sort_through_records(lines), msort_test::reference_sorted(lines));
}

std::vector<std::string> staircase(char c, std::size_t steps) {
  // "-", "--", "---", ... in shuffled order: every line a prefix of the next.
  std::vector<std::string> lines;
  // 7919 is prime and does not divide 3000, so the 3000 steps used here give each length from 0 to
  // 2999 exactly once: i = 1 gives 7919 % 3000 = 1919. The empty line is among them.
  for (std::size_t i = 0; i < steps; ++i) lines.push_back(std::string((i * 7919) % steps, c));
  return lines;
}

std::vector<std::string> long_shared_prefix(std::size_t count, std::size_t prefix) {
  auto tails = msort_test::pooled_lines(count, count / 2, 6, 'a', 'c', 3);
  // The lines first differ after the prefix. With 300 bytes, 37 whole keys (296 bytes) are equal,
  // and the next one holds four more P before the tail begins. With 20 bytes, two keys are equal
  // and the third begins with four P.
  for (std::string& t : tails) t = std::string(prefix, 'P') + t;
  return tails;
}

std::vector<std::string> with_zero_bytes() {
  // Zero bytes look like the key's padding; lengths must still decide.
  auto lines = msort_test::pooled_lines(5000, 400, 20, 0, 2, 11);
  // Lengths run from 0 to 16, up to two full keys of zero bytes. The prefix key of each is 0, the
  // same as that of an empty line.
  for (std::size_t i = 0; i < 64; ++i) lines.push_back(std::string(i % 17, '\0'));
  return lines;
}

// The inputs range from none and one line to 200000. The bytes 7Eh to 82h lie on both sides of
// 80h, where a comparison of signed characters would put the high bytes first. Identical lines
// never differ in a key, so the sort has to stop at their end.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RecordSort,
    ::testing::Values(
        Input{"Empty", [] { return std::vector<std::string>{}; }},
        Input{"OneLine", [] { return std::vector<std::string>{"x"}; }},
        Input{"FewUnderTheComparisonLimit", [] { return msort_test::pooled_lines(40, 30, 10, 'a', 'z', 1); }},
        Input{"EmptyLinesAmongOthers",
              [] {
                auto l = msort_test::pooled_lines(3000, 200, 3, 'a', 'b', 2);
                // Empty lines have key 0 and no bytes to read, and must all come out first.
                l.insert(l.end(), 100, "");
                return l;
              }},
        Input{"AllIdentical", [] { return std::vector<std::string>(5000, "C:\\TEXTE\\DATEN\\F0000001.TXT"); }},
        Input{"AllByteValues", [] { return msort_test::pooled_lines(20000, 20000, 30, 0, 255, 4); }},
        Input{"HighBytes", [] { return msort_test::pooled_lines(20000, 5000, 12, 0x7e, 0x82, 5); }},
        Input{"PathsWithSharedDirectories", [] { return msort_test::path_lines(50000, 6); }},
        Input{"PrefixLongerThanManyKeys", [] { return long_shared_prefix(3000, 300); }},
        Input{"Staircase", [] { return staircase('-', 3000); }},
        Input{"ZeroBytes", with_zero_bytes},
        Input{"ManyRecordsFewValues", [] { return msort_test::pooled_lines(200000, 50, 40, 'A', 'D', 8); }}),
    [](const ::testing::TestParamInfo<Input>& param) { return std::string(param.param.name); });

// Inputs large enough for several threads: cut into buckets by radix
// steps, by reloaded keys past a shared prefix, or not at all.
class ParallelRecordSort : public ::testing::TestWithParam<Input> {};

TEST_P(ParallelRecordSort, GivesTheReferenceOrder) {
  const std::vector<std::string> lines = GetParam().make();
  const std::vector<std::string> expected = msort_test::reference_sorted(lines);
  // The result may not depend on the number of threads, nor may that number have to be a power of
  // two. The count is printed to show which run failed.
  for (unsigned threads : {2u, 3u, 8u}) EXPECT_EQ(sort_through_records(lines, threads), expected) << threads;
}

// Identical lines give no point at which to cut the work into buckets, while the paths and the P
// prefix share their first keys and differ only later.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ParallelRecordSort,
    ::testing::Values(
        Input{"PathsWithSharedDirectories", [] { return msort_test::path_lines(200000, 12); }},
        Input{"PrefixLongerThanTwoKeys", [] { return long_shared_prefix(150000, 20); }},
        Input{"AllIdentical", [] { return std::vector<std::string>(100000, "C:\\PROJEKTE\\ARCHIV\\F0000001.TXT"); }},
        Input{"ShortHighBytesAndPrefixes", [] { return msort_test::pooled_lines(150000, 30000, 6, 0x7e, 0x82, 14); }},
        Input{"FewValuesWithEmptyLines",
              [] {
                auto l = msort_test::pooled_lines(200000, 50, 20, 'A', 'C', 13);
                // Adds 30000 equal lines to 200000 drawn from few values, so large groups of equal
                // records have to pass through the threads.
                l.insert(l.end(), 30000, "");
                return l;
              }}),
    [](const ::testing::TestParamInfo<Input>& param) { return std::string(param.param.name); });

// Helper threads that cannot be had (refused through platform's fault
// seam from the first, or from the second on): the threads there are
// share the buckets, the order is the same.
std::atomic<int> thread_starts{0};
std::atomic<int> refuse_from{1};
int refuse_threads(platform::fault::Kind kind) {
  if (kind != platform::fault::Kind::thread_start) return 0;
  return ++thread_starts >= refuse_from ? EAGAIN : 0;
}

TEST(ParallelRecordSortWithoutThreads, GivesTheReferenceOrder) {
  const std::vector<std::string> lines = msort_test::path_lines(200000, 12);
  const std::vector<std::string> expected = msort_test::reference_sorted(lines);
  for (int from : {1, 2}) {
    thread_starts = 0;
    refuse_from = from;
    platform::fault::hook = refuse_threads;
    EXPECT_EQ(sort_through_records(lines, 4), expected) << from;
    platform::fault::hook = nullptr;
    EXPECT_GE(thread_starts.load(), from);
  }
}

}  // namespace
