// The keep limit the run goes on with: the argument's value unrounded,
// and 1 for an argument that reads as 0 or less, or for none.

#include "tool/keep_limit.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "services/console/console.h"
#include "tests/support/exit_seam.h"

namespace {

// read_keep_limit with its console lines sent to /dev/null.
float keep_limit_for(const std::string& command_tail) {
  test_support::QuietStdout quiet;
  float limit = tool::read_keep_limit(command_tail);
  services::console::system_output("");  // the lines leave the buffer while still quiet
  return limit;
}

struct LimitCase {
  std::string tail;
  float limit;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.tail); }

class KeepLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(KeepLimit, IsTheArgumentOrOne) {
  EXPECT_EQ(keep_limit_for(GetParam().tail), GetParam().limit) << "tail '" << GetParam().tail << "'";
}

INSTANTIATE_TEST_SUITE_P(Tails, KeepLimit,
                         ::testing::Values(LimitCase{"3", 3}, LimitCase{"", 1}, LimitCase{"    ", 1},
                                           LimitCase{"-2", 1}, LimitCase{"0", 1}, LimitCase{"abc", 1},
                                           LimitCase{"2.5", 2.5f}, LimitCase{"0.5", 0.5f},
                                           LimitCase{"1 2", 12}, LimitCase{"&h10", 16},
                                           LimitCase{"&hffff", 1},  // reads as -1
                                           LimitCase{"  7  ", 7}, LimitCase{"1E-50", 1},  // stored as 0
                                           LimitCase{"0.1", 0.1f}, LimitCase{"1e38", 1e38f}));

TEST(KeepLimitFailure, ArgumentsTheNumberCannotHoldEndTheRun) {
  for (const char* tail : {"1e39", "-1e39", "1e400"}) {
    EXPECT_EQ(test_support::ending_code_of([&] { tool::read_keep_limit(tail); }), 6) << tail;
  }
  EXPECT_EQ(test_support::ending_code_of([] { tool::read_keep_limit("40000%"); }), 13);
}

}  // namespace
