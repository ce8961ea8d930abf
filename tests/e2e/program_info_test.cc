// End-to-end: --help, -h, /? and --version as the whole command line answer
// on standard output and touch no file; any other command line is read as
// before.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::run_program;
using test_support::RunOptions;

// Two entries of the same name with different bodies, so the keep limit shows in the result: a
// limit of 1 drops "eins" and keeps "zwei", while a limit of 2 would keep both.
const std::string kLog = "----\r\nDatei: A\r\neins\r\nDatei: A\r\nzwei\r\n";

// A set, because directory_iterator gives no fixed order; the comparison then depends on the names
// alone.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct InfoCase {
  // Called in the test body to get the path of the executable to start.
  std::string (*program)();
  std::string word;
  std::string expected;  // standard output, code page 437 bytes
};

class InfoAnswer : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoAnswer, GoesToStandardOutputAndTouchesNoFile) {
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", kLog);
  dir.write("IN.TXT", "b\r\na\r\n");  // msort would read it, kcmd would run nothing
  RunOptions options;
  options.args = {GetParam().word};
  options.cwd = dir.path();
  options.stdin_path = dir.file("IN.TXT");
  auto result = run_program(GetParam().program(), options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, GetParam().expected);
  EXPECT_EQ(result.err, "");
  // An exact match of the names also catches a work file newly made, such as KRENVATO.LOG, which a
  // normal krenvato run writes.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"PUSALIDE.LOG", "IN.TXT"}));
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), kLog);
}

// Builds four cases for each program, grouped by program. info_case_name works out the test names
// from this order, so a new word or program must be added in both places.
std::vector<InfoCase> info_cases() {
  namespace text = messages::text;
  std::vector<InfoCase> cases;
  struct Program {
    const char* name;
    std::string (*exe)();
    // The reference only has to last until this function returns, since each InfoCase holds its
    // own copy of the text.
    const std::string& help;
  };
  const Program programs[] = {{"Krenvato", test_support::krenvato_exe, text::krenvato_help()},
                              {"Msort", test_support::msort_exe, text::msort_help()},
                              {"Kcmd", test_support::kcmd_exe, text::kcmd_help()}};
  for (const Program& p : programs) {
    std::string program_name = p.name;
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char& c : program_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cases.push_back({p.exe, "--help", p.help});
    cases.push_back({p.exe, "-h", p.help});
    cases.push_back({p.exe, "/?", p.help});
    cases.push_back({p.exe, "--version", program_name + " 1.01\r\n"});
  }
  return cases;
}

// Turns the index into a name: index 6 gives 6 / 4 = 1 and 6 % 4 = 2, so "MsortDosQuestion". The
// words themselves cannot serve, as gtest takes only letters, digits and underscores in test
// names.
std::string info_case_name(const ::testing::TestParamInfo<InfoCase>& p) {
  static const char* const kPrograms[] = {"Krenvato", "Msort", "Kcmd"};
  static const char* const kWords[] = {"Help", "H", "DosQuestion", "Version"};
  return std::string(kPrograms[p.index / 4]) + kWords[p.index % 4];
}

INSTANTIATE_TEST_SUITE_P(Words, InfoAnswer, ::testing::ValuesIn(info_cases()), info_case_name);

TEST(InfoAnswer, HelpTextsSayWhereTheManPageIs) {
  EXPECT_NE(messages::text::krenvato_help().find("man krenvato"), std::string::npos);
  EXPECT_NE(messages::text::msort_help().find("man msort"), std::string::npos);
  EXPECT_NE(messages::text::kcmd_help().find("man kcmd"), std::string::npos);
}

// Near misses are the tool's argument as they always were: a word keeps 1.
class NotAnInfoRequest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NotAnInfoRequest, IsTheKeepLimit) {
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", kLog);
  RunOptions options;
  options.args = GetParam();
  options.cwd = dir.path();
  auto result = run_program(test_support::krenvato_exe(), options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0);
  // The leading line end pins the text to the start of a line.
  EXPECT_NE(result.out.find("\r\nAnzahl Logs 0 \r\n"), std::string::npos) << result.out;
  // The work file ends up holding the shrunken log, not the name list: of the two entries for A
  // only the later one is left.
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "----\r\nDatei: A\r\nzwei\r\n");
}

// In the pairs ending in "2" that number must not become the limit, or "eins" would survive as
// well.
INSTANTIATE_TEST_SUITE_P(Arguments, NotAnInfoRequest,
                         ::testing::Values(std::vector<std::string>{"--helpx"}, std::vector<std::string>{"--", "2"},
                                           std::vector<std::string>{"-h", "2"},
                                           std::vector<std::string>{"--version", "--help"},
                                           std::vector<std::string>{"/?x"}));

TEST(NotAnInfoRequest, MsortAndKcmdRefuseNearMissesAsBefore) {
  RunOptions options;
  options.args = {"--helpx"};
  auto sorted = run_program(test_support::msort_exe(), options);
  EXPECT_EQ(sorted.exit_status, 2);
  EXPECT_EQ(sorted.out, "");
  // rfind with position 0 matches only at the start, so whatever follows the refused word is left
  // open.
  EXPECT_EQ(sorted.err.rfind(messages::text::msort_prefix() + messages::text::msort_bad_argument() + "--helpx", 0), 0u)
      << sorted.err;
  // A help word followed by another argument is no longer the whole command line, so kcmd answers
  // with its syntax error instead of the help text.
  options.args = {"--help", "x"};
  auto interpreted = run_program(test_support::kcmd_exe(), options);
  EXPECT_EQ(interpreted.exit_status, 1);
  EXPECT_EQ(interpreted.err, messages::text::syntax_error() + "\r\n");
}

}  // namespace
