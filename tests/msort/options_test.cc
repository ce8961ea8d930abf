// tests/msort/options_test.cc: the command line of msort.

#include "msort/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks parse_options against a table of argument lists and threads_to_use against fixed
// processor counts. A row expects either a memory bound and thread count or the text of the
// refused argument; ok selects which half is compared, and the other goes unread. A thread count
// of 0 is what the parser gives when no --parallel was passed.
struct OptionCase {
  std::vector<std::string> args;
  bool ok;
  std::uint64_t bound;
  unsigned threads;
  std::string refused;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ParseOrRefuse) {
  const OptionCase& c = GetParam();
  msort::ParsedOptions p = msort::parse_options(c.args);
  // Must stop the test on a mismatch, because the code below dereferences the optional.
  ASSERT_EQ(p.options.has_value(), c.ok);
  if (c.ok) {
    EXPECT_EQ(p.options->memory_bound, c.bound);
    EXPECT_EQ(p.options->threads, c.threads);
  } else {
    EXPECT_EQ(p.offending, c.refused);
  }
}

constexpr std::uint64_t k64M = 64ull << 20;

// Suffixes count in powers of two and in either case: 2m is 2 << 20 = 2097152. 99999999999G would
// be about 1.07e20, beyond 64 bits, and is refused, not wrapped. Thread counts from 1 to 64 are
// the accepted range, with 0 and 65 just outside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(OptionCase{{}, true, k64M, 0, ""}, OptionCase{{"-S", "1000"}, true, 1000, 0, ""},
                      OptionCase{{"-S", "64K"}, true, 64ull << 10, 0, ""},
                      OptionCase{{"-S2m"}, true, 2ull << 20, 0, ""}, OptionCase{{"-S", "3G"}, true, 3ull << 30, 0, ""},
                      OptionCase{{"--parallel=1"}, true, k64M, 1, ""},
                      OptionCase{{"--parallel=64", "-S", "1k"}, true, 1024, 64, ""},
                      OptionCase{{"-S", "0"}, false, 0, 0, "0"}, OptionCase{{"-S", "12X"}, false, 0, 0, "12X"},
                      OptionCase{{"-S", "K"}, false, 0, 0, "K"}, OptionCase{{"-S"}, false, 0, 0, "-S"},
                      OptionCase{{"-S", "99999999999G"}, false, 0, 0, "99999999999G"},
                      OptionCase{{"-S", "-1"}, false, 0, 0, "-1"},
                      OptionCase{{"--parallel=0"}, false, 0, 0, "--parallel=0"},
                      OptionCase{{"--parallel=65"}, false, 0, 0, "--parallel=65"},
                      OptionCase{{"--parallel="}, false, 0, 0, "--parallel="},
                      OptionCase{{"-r"}, false, 0, 0, "-r"}, OptionCase{{"datei.txt"}, false, 0, 0, "datei.txt"}));

TEST(Threads, DefaultToProcessorsAtMostEight) {
  msort::Options none;
  EXPECT_EQ(msort::threads_to_use(none, 1), 1u);
  EXPECT_EQ(msort::threads_to_use(none, 4), 4u);
  EXPECT_EQ(msort::threads_to_use(none, 15), 8u);
  msort::Options given;
  // A count given by the user is taken as it is, above both the 2 processors and the default limit
  // of 8.
  given.threads = 12;
  EXPECT_EQ(msort::threads_to_use(given, 2), 12u);
}

}  // namespace
