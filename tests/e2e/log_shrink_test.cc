// End-to-end: whole runs of the built tool through the real interpreter and
// the real sort command, on the stream route, compared byte for byte: the
// console after the banner, the shrunken log and both work files. Every run
// also checks that the input log is unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

// Ends each line with CRLF, the last one included, so an empty list gives an empty string and not
// a blank line.
std::string lines(const std::vector<std::string>& ls) {
  std::string out;
  for (const std::string& l : ls) out += l + "\r\n";
  return out;
}

// The prefix brings its own trailing blank, as in "A ", and may be empty. The limit is text
// because the console form can differ from the argument: 0.5 is printed as .5.
std::string decision(const std::string& prefix, int remaining, const std::string& limit, bool kept) {
  return prefix + "gefunden, hat " + std::to_string(remaining) + " Eintrag/e, max. " + limit + " Eintrag/e, " +
         (kept ? "protokolliert." : "nicht protokolliert.") + "\r\n";
}

// Filled by position in cases(), so the field order matters. Only a run that ends with a report
// needs to give a status.
struct ShrinkCase {
  const char* name;
  std::vector<std::string> args;
  std::string log;
  std::string console;  // after the banner
  std::string shrunken_log;
  std::string updated_counts;
  std::string counts;
  int status = 0;
};

// Cases without arguments expect a limit of 1 and no "Anzahl Logs" line on the console.
std::vector<ShrinkCase> cases() {
  const std::string S = "==== Sicherung ====";
  std::vector<ShrinkCase> c;
  // An entry is kept once its remaining count is no greater than the limit: A starts at 2 and is
  // dropped, then falls to 1 and is kept. The counts file ends one update behind the updated
  // counts, hence A =1 against A =0.
  c.push_back({"TypicalRun", {}, lines({S, "Datei: A", "a1", S, "Datei: B", "b1", S, "Datei: A", "a2"}),
               "A B A " + decision("A ", 2, "1", false) + decision("B ", 1, "1", true) + decision("A ", 1, "1", true),
               lines({S, "Datei: B", "b1", S, "Datei: A", "a2"}), lines({"A =0", "B =0"}), lines({"A =1", "B =0"})});
  c.push_back({"RemainingCountsFall",
               {},
               lines({S, "Datei: A", "1", S, "Datei: B", "2", S, "Datei: A", "3", S, "Datei: A", "4"}),
               "A B A A " + decision("A ", 3, "1", false) + decision("B ", 1, "1", true) +
                   decision("A ", 2, "1", false) + decision("A ", 1, "1", true),
               lines({S, "Datei: B", "2", S, "Datei: A", "4"}), lines({"A =0", "B =0"}), lines({"A =1", "B =0"})});
  // Nothing exceeds the limit, so only separators change: the leading, doubled and trailing ones
  // go, and one is added before the second A.
  c.push_back({"KeepFiveOnlyMendsSeparators",
               {"5"},
               lines({S, "Vorspann", "Datei: A", "a", S, S, "Datei: B", "b", "Datei: A", "a2", S}),
               "Anzahl Logs 5 \r\nA B A " + decision("A ", 2, "5", true) + decision("B ", 1, "5", true) +
                   decision("A ", 1, "5", true),
               lines({"Vorspann", S, "Datei: A", "a", S, "Datei: B", "b", S, "Datei: A", "a2"}),
               lines({"A =0", "B =0"}), lines({"A =1", "B =0"})});
  // The second name contains " =", the text that also parts name and count in the work files. Its
  // decision therefore shows 2, the digit from the name, though it occurs once.
  c.push_back({"NameWithCountSeparator",
               {},
               lines({S, "Datei: X", "x1", S, "Datei: X =2 old", "y1"}),
               "X X =2 old " + decision("X ", 1, "1", true) + decision("", 2, "1", false) + "X =2 old ",
               lines({S, "Datei: X"}), lines({"X =0", "X =1"}), lines({"X =0", "X =1"})});
  // A gets no decision line here, and its count stays at 2 in both work files.
  c.push_back({"FirstLineIsAMarker",
               {},
               lines({"Datei: A", "a1", "Datei: B", "b1", "Datei: A", "a2", "Datei: B", "b2"}),
               "A B A B " + decision("B ", 2, "1", false) + decision("B ", 1, "1", true),
               lines({"a1", "Datei: A", "Datei: B", "b2"}), lines({"A =2", "B =0"}), lines({"A =2", "B =1"})});
  // Without any marker the counts file still holds one line, an empty name with count 1.
  c.push_back({"NoMarkers", {}, lines({S, "l1", S, "l2"}), "", lines({"l1", "l2"}), "", lines({" =1"})});
  const std::string three = lines({S, "Datei: A", "1", S, "Datei: A", "2", S, "Datei: A", "3"});
  c.push_back({"FractionalLimitKeepsTwo", {"2.5"}, three,
               "Anzahl Logs 2.5 \r\nA A A " + decision("A ", 3, "2.5", false) + decision("A ", 2, "2.5", true) +
                   decision("A ", 1, "2.5", true),
               lines({S, "Datei: A", "2", S, "Datei: A", "3"}), lines({"A =0"}), lines({"A =1"})});
  // Even the last entry, with 1 remaining, exceeds .5, so the shrunken log is empty.
  c.push_back({"FractionalLimitBelowOneKeepsNothing", {"0.5"}, three,
               "Anzahl Logs .5 \r\nA A A " + decision("A ", 3, ".5", false) + decision("A ", 2, ".5", false) +
                   decision("A ", 1, ".5", false),
               "", lines({"A =0"}), lines({"A =1"})});
  c.push_back({"EmptyLogEndsWithEndOfInput", {}, "", e2e::report_prefix(62), "", "", lines({" =1"}), 62});
  return c;
}

class LogShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(LogShrink, WholeRunBytes) {
  const ShrinkCase& c = GetParam();
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", c.log);
  test_support::RunOptions o;
  o.args = c.args;
  o.cwd = dir.path();
  test_support::RunResult r = test_support::run_program(test_support::krenvato_exe(), o);
  EXPECT_EQ(r.exit_status, c.status);
  std::string expected = e2e::banner() + c.console;
  // The address is not predicted, so a failing run is compared only up to it and then by length.
  if (c.status == 0) {
    EXPECT_EQ(r.out, expected);
  } else {
    // A report: everything up to its address, then the address and a line end.
    ASSERT_EQ(r.out.substr(0, expected.size()), expected);
    // Nine characters for the address, two groups of four joined by a colon, and two for CRLF.
    EXPECT_EQ(r.out.size(), expected.size() + 9 + 2);
  }
  EXPECT_EQ(dir.read("KRENVATO.LOG"), c.shrunken_log);
  EXPECT_EQ(dir.read("KRENVATO.TMP"), c.updated_counts);
  EXPECT_EQ(dir.read("KRENVATO.ANZ"), c.counts);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), c.log);
}

// The case name becomes part of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, LogShrink, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
