// tests/msort/run_file_test.cc: runs written to a scratch file and read
// back, across every buffer boundary; scratch files leave no name behind.

#include "msort/run_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "msort/sort_failure.h"
#include "platform/failure_kind.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::uint64_t>>;

// Each call opens a cursor of its own from the extent, so one run can be read more than once and
// with a different buffer size each time.
Entries read_run(const msort::RunExtent& run, std::size_t buffer) {
  Entries got;
  for (msort::RunCursor c(run, buffer); !c.done(); c.next()) got.emplace_back(std::string(c.line()), c.count());
  return got;
}

class RunRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RunRoundTrip, GivesBackEveryEntryWhateverTheBufferSize) {
  const std::size_t buffer = GetParam();
  test_support::ScratchDir dir;
  msort::ScratchFile file(dir.path());
  // Neighbouring lines must differ here, because put joins equal ones and the run would come back
  // shorter. The 5000-byte line outgrows every tested buffer but 65536, the count 300 does not fit
  // in one byte, and the last line shows that line-end and 1Ah bytes are plain content.
  const Entries first = {{"", 2}, {"a", 1}, {std::string(5000, 'L'), 3}, {"b", 300}, {"c\r\n\x1a", 1}};
  const Entries second = {{"x", 1}, {std::string(200, '\xff'), 1}};
  msort::RunExtent runs[2];
  const Entries* contents[2] = {&first, &second};
  // Both runs go into the same file and are read only after the second is finished, so each extent
  // must still find its own entries.
  for (int i = 0; i < 2; ++i) {
    msort::RunWriter writer(file, buffer);
    for (const auto& [line, count] : *contents[i]) writer.put(line, count);
    runs[i] = writer.finish();
  }
  EXPECT_EQ(read_run(runs[0], buffer), first);
  EXPECT_EQ(read_run(runs[1], buffer), second);
  // The reading buffer need not match the writing one; this one holds the whole run at once.
  EXPECT_EQ(read_run(runs[1], 1 << 20), second);
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, RunRoundTrip, ::testing::Values(1, 21, 64, 333, 4096, 1 << 16));

TEST(RunWriter, JoinsEqualLinesThatFollowEachOther) {
  test_support::ScratchDir dir;
  msort::ScratchFile file(dir.path());
  msort::RunWriter writer(file, 64);
  writer.put("a", 1);
  writer.put("a", 2);
  // "ab" starts with "a" but stays a separate entry: only whole lines are compared, so the counts
  // become 1 + 2 = 3 and 1 + 1 = 2.
  writer.put("ab", 1);
  writer.put("ab", 1);
  writer.put("b", 1);
  const Entries expected = {{"a", 3}, {"ab", 2}, {"b", 1}};
  EXPECT_EQ(read_run(writer.finish(), 64), expected);
}

TEST(RunWriter, AnEmptyRunReadsAsDone) {
  test_support::ScratchDir dir;
  msort::ScratchFile file(dir.path());
  msort::RunWriter writer(file, 64);
  // finish without any put still gives a readable extent, whose cursor is done before the first
  // entry.
  EXPECT_TRUE(read_run(writer.finish(), 64).empty());
}

TEST(ScratchFile, HasNoNameInItsDirectory) {
  test_support::ScratchDir dir;
  msort::ScratchFile file(dir.path());
  file.append("data", 4);
  // Listed while the file is still open and holds data, so the empty result cannot come from a
  // removal in the destructor.
  auto names = platform::list_directory(dir.path());
  ASSERT_TRUE(names.ok());
  EXPECT_TRUE(names.value.empty());
  EXPECT_EQ(file.end(), 4u);
}

TEST(ScratchFile, InAMissingDirectoryFailsAtCreation) {
  test_support::ScratchDir dir;
  try {
    msort::ScratchFile file(dir.file("missing"));
    // Reached only if the constructor did not throw; FAIL returns from the test rather than
    // throwing, so the handler below does not catch it.
    FAIL() << "created";
  } catch (const msort::SortFailure& f) {
    EXPECT_EQ(f.step, msort::Step::create_scratch);
    EXPECT_EQ(platform::classify_failure(f.error), platform::FailureKind::path_missing);
  }
}

}  // namespace
