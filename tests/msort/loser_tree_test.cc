// tests/msort/loser_tree_test.cc: the k-way merge over sources of every
// count, empty ones included.

#include "msort/loser_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msort/line_order.h"
#include "tests/msort/sort_test_inputs.h"

namespace {

// A merge source over a sorted vector, with counts.
class VectorCursor {
 public:
  // The lines must already be sorted, because next() only steps forward through them.
  explicit VectorCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool done() const { return at_ == lines_.size(); }
  // Like line() and count(), this reads the current line, so it may be called only while done() is
  // false.
  std::uint64_t key() const { return msort::prefix_key(lines_[at_]); }
  std::string_view line() const { return lines_[at_]; }
  // Derived from the length, so the test can work out the expected count without storing it: a
  // line of 4 bytes counts 4 % 3 + 1 = 2 times.
  std::uint64_t count() const { return lines_[at_].size() % 3 + 1; }
  void next() { ++at_; }

 private:
  std::vector<std::string> lines_;
  std::size_t at_ = 0;
};

struct Collect : msort::LineSink {
  std::vector<std::string> lines;
  // Writes a counted line out count times, so the result can be compared with a plain list of
  // lines.
  void put(std::string_view line, std::uint64_t count) override {
    for (std::uint64_t i = 0; i < count; ++i) lines.emplace_back(line);
  }
};

class LoserTreeMerge : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LoserTreeMerge, GivesEveryLineInOrderWithItsCount) {
  const std::size_t k = GetParam();
  auto all = msort_test::pooled_lines(k * 37, k * 20 + 1, 9, 'a', 'd', static_cast<unsigned>(k));
  std::vector<std::vector<std::string>> parts(k);
  // Squares modulo k miss some parts: for k = 4 they are only 0 or 1, so parts 2 and 3 stay empty.
  for (std::size_t i = 0; i < all.size(); ++i) parts[(i * i) % k].push_back(all[i]);  // uneven parts
  // A single source keeps its lines, or nothing would be merged.
  if (k > 1) parts[0].clear();  // one empty source
  std::vector<std::string> expected;
  std::vector<VectorCursor> sources;
  for (auto& p : parts) {
    p = msort_test::reference_sorted(p);
    for (const std::string& l : p) expected.insert(expected.end(), l.size() % 3 + 1, l);
    sources.emplace_back(p);
  }
  Collect out;
  msort::LoserTree<VectorCursor>(sources).drain_into(out);
  EXPECT_EQ(out.lines, msort_test::reference_sorted(expected));
}

INSTANTIATE_TEST_SUITE_P(SourceCounts, LoserTreeMerge, ::testing::Values(1, 2, 3, 4, 5, 7, 8, 9, 16, 33));

TEST(LoserTree, WithoutSourcesIsDone) {
  std::vector<VectorCursor> none;
  EXPECT_TRUE(msort::LoserTree<VectorCursor>(none).done());
}

}  // namespace
