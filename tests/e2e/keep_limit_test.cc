// End-to-end: the keep-limit lines after the banner, for the arguments a
// user gives, and the overflow report before any file is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::run_program;
using test_support::RunOptions;

struct LimitCase {
  const char* name;
  std::vector<std::string> args;
  std::string lines;  // the keep-limit lines, as bytes
};

class KeepLimitLines : public ::testing::TestWithParam<LimitCase> {};

TEST_P(KeepLimitLines, FollowTheBanner) {
  test_support::ScratchDir dir;
  RunOptions options;
  options.args = GetParam().args;
  options.cwd = dir.path();
  auto result = run_program(test_support::krenvato_exe(), options);
  ASSERT_FALSE(result.timed_out);
  std::string expected = e2e::banner() + GetParam().lines;
  ASSERT_GE(result.out.size(), expected.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  // Nothing more of this step follows (the later phases come after it).
  EXPECT_EQ(result.out.find("Anzahl Logs", expected.size()), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KeepLimitLines,
    ::testing::Values(LimitCase{"Three", {"3"}, "Anzahl Logs 3 \r\n"},
                      LimitCase{"Negative", {"-2"}, "Anzahl Logs war negativ.\r\nAnzahl Logs 0 \r\n"},
                      LimitCase{"Word", {"abc"}, "Anzahl Logs 0 \r\n"},
                      LimitCase{"Zero", {"0"}, "Anzahl Logs 0 \r\n"},
                      LimitCase{"Fraction", {"2.5"}, "Anzahl Logs 2.5 \r\n"},
                      LimitCase{"Half", {"0.5"}, "Anzahl Logs .5 \r\n"},
                      LimitCase{"TwoWords", {"1", "2"}, "Anzahl Logs 12 \r\n"},
                      LimitCase{"Hexadecimal", {"&h10"}, "Anzahl Logs 16 \r\n"},
                      LimitCase{"UpperCaseHexadecimal", {"&HFF"}, "Anzahl Logs 255 \r\n"},
                      LimitCase{"Large", {"12345678"}, "Anzahl Logs 1.234568E+07 \r\n"},
                      LimitCase{"Tab", {"\t"}, "Anzahl Logs 0 \r\n"},  // a tab is an argument
                      LimitCase{"None", {}, ""},
                      LimitCase{"OnlyBlanks", {"   "}, ""}),
    [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

struct FailingLimit {
  const char* name;
  std::string argument;
  int code;
};

class KeepLimitFailure : public ::testing::TestWithParam<FailingLimit> {};

// Too large for a number, or a type mark the number does not meet: the
// banner, then the report alone; no line of this step, no file created.
TEST_P(KeepLimitFailure, ReportsBeforeAnyLineOrFile) {
  test_support::ScratchDir dir;
  RunOptions options;
  options.args = {GetParam().argument};
  options.cwd = dir.path();
  auto result = run_program(test_support::krenvato_exe(), options);
  ASSERT_FALSE(result.timed_out);
  auto code = static_cast<messages::Code>(GetParam().code);
  std::string prefix = e2e::banner() + e2e::report_prefix(code);
  ASSERT_GE(result.out.size(), prefix.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::regex_match(result.out.substr(prefix.size()), std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << result.out.substr(prefix.size());
  EXPECT_EQ(result.exit_status, GetParam().code);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Arguments, KeepLimitFailure,
                         ::testing::Values(FailingLimit{"TooLargeForANumber", "1e39", 6},
                                           FailingLimit{"TooLargeForADouble", "1e400", 6},
                                           FailingLimit{"FractionMarkedWhole", "1.5%", 13}),
                         [](const ::testing::TestParamInfo<FailingLimit>& p) { return std::string(p.param.name); });

}  // namespace
