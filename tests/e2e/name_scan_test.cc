// End-to-end: the name scan on the stream route: the running line of names
// after the banner, the name list, the input log left as it was, and the
// refusals of the first phase's two files.
//
// The later phases run after the scan and overwrite the name list, so these
// runs stop the tool right after it: COMSPEC names an interpreter that does
// not exist, and the second phase, which first closes the scan's files (the
// name list is then complete on disk), fails when it tries to start the sort
// command (code 5). Until that phase exists the run simply ends after the
// scan; either way nothing after the names is another name.

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::run_program;

RunOptions stopping_after_scan(const test_support::ScratchDir& dir) {
  RunOptions o;
  o.cwd = dir.path();
  o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "COMSPEC=" + dir.file("KEIN-INTERPRETER")};
  return o;
}

// The part of the output after banner and names: nothing, or the report of
// the second phase's failed command start.
void expect_only_the_scan_ran(const RunResult& r, std::size_t scan_output_length) {
  std::string rest = r.out.substr(std::min(scan_output_length, r.out.size()));
  if (rest.empty()) {
    EXPECT_EQ(r.exit_status, 0);
  } else {
    EXPECT_EQ(rest.rfind(e2e::report_prefix(5), 0), 0u) << rest;
    EXPECT_EQ(r.exit_status, 5);
  }
}

// The report line of code at some address, and the run's end right after it.
void expect_report_only(const RunResult& r, messages::Code code, const std::string& before) {
  std::string prefix = before + e2e::report_prefix(code);
  ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
  EXPECT_TRUE(std::regex_match(r.out.substr(prefix.size()), std::regex("[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << r.out.substr(prefix.size());
  EXPECT_EQ(r.exit_status, code);
}

struct ScanCase {
  const char* name;
  std::string log;
  std::string console;    // after the banner
  std::string name_list;  // KRENVATO.LOG after the scan
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class NameScanRun : public ::testing::TestWithParam<ScanCase> {};

TEST_P(NameScanRun, ShowsAndListsTheNamesAndLeavesTheLog) {
  const ScanCase& c = GetParam();
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", c.log);
  dir.write("KRENVATO.LOG", "alter Inhalt, viel l\x84nger als jede Namensliste hier\r\n");
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  std::string scan_output = e2e::banner() + c.console;
  ASSERT_EQ(r.out.substr(0, scan_output.size()), scan_output);
  expect_only_the_scan_ran(r, scan_output.size());
  EXPECT_EQ(dir.read("KRENVATO.LOG"), c.name_list);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), c.log);
}

const std::string kSep = std::string(40, '=') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, NameScanRun,
    ::testing::Values(
        ScanCase{"EntriesABA",
                 kSep + "Datei: A\r\nKoerper\r\n" + kSep + "Datei: B\r\nx\r\n" + kSep + "Datei: A\r\ny\r\n",
                 "A B A ", "A\r\nB\r\nA\r\n"},
        ScanCase{"NoMarkerLines", kSep + "nur\r\nKoerper\r\n", "", ""},
        ScanCase{"EmptyLog", "", "", ""},
        ScanCase{"EmptyNameIsAnEmptyLine", kSep + "Datei: \r\n" + kSep + "Datei: Z\r\n", " Z ", "\r\nZ\r\n"},
        ScanCase{"NearMarkersAreNotMarkers", "Datei:X\r\ndatei: X\r\nDATEI: X\r\n Datei: X\r\nDatei:\r\nDatei\r\n", "",
                 ""},
        ScanCase{"FirstLineCounts", "Datei: ERST\r\n" + kSep + "Datei: ZWEIT\r\n", "ERST ZWEIT ",
                 "ERST\r\nZWEIT\r\n"},
        ScanCase{"BlanksInsideAndAtTheEndStay", "Datei:  zwei  Blanks  \r\n", " zwei  Blanks   ",
                 " zwei  Blanks  \r\n"},
        ScanCase{"MarkerInsideABodyCounts", kSep + "Datei: A\r\nText\r\nDatei: B\r\n", "A B ", "A\r\nB\r\n"},
        ScanCase{"CodePage437BytesPassThrough", "Datei: C:\\K\x9a" "CHE\\M\x81SLI.TXT\r\n", "C:\\K\x9a" "CHE\\M\x81SLI.TXT ",
                 "C:\\K\x9a" "CHE\\M\x81SLI.TXT\r\n"},
        ScanCase{"LastLineWithoutLineEnd", "Datei: A\r\nDatei: B", "A B ", "A\r\nB\r\n"},
        ScanCase{"EndOfDataByteEndsTheLog", "Datei: A\r\n\x1a" "Datei: B\r\n", "A ", "A\r\n"},
        // The stream route shows a line feed inside a text as a line end.
        ScanCase{"LineFeedStaysInsideTheName", "Datei: A\nDatei: B\r\nDatei: C\r\n", "A\r\nDatei: B C ",
                 "A\nDatei: B\r\nC\r\n"},
        ScanCase{"NamesWrapAtTheConsoleWidth",
                 [] {
                   std::string log;
                   for (int i = 1; i <= 8; ++i) log += "Datei: NAME000" + std::to_string(i) + ".X\r\n";
                   return log;
                 }(),
                 // Seven names and blanks fill columns 1 to 77; the eighth
                 // name would end at column 87.
                 "NAME0001.X NAME0002.X NAME0003.X NAME0004.X NAME0005.X NAME0006.X NAME0007.X \r\nNAME0008.X ",
                 "NAME0001.X\r\nNAME0002.X\r\nNAME0003.X\r\nNAME0004.X\r\nNAME0005.X\r\nNAME0006.X\r\nNAME0007.X\r\n"
                 "NAME0008.X\r\n"}),
    [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

TEST(NameScanRun, NameListLongerThanABlockIsWhole) {
  test_support::ScratchDir dir;
  std::string log, list;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "C:\\DATEN\\F" + std::to_string(i) + ".TXT";
    log += kSep + "Datei: " + name + "\r\nKoerper\r\n";
    list += name + "\r\n";
  }
  dir.write("PUSALIDE.LOG", log);
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  EXPECT_EQ(dir.read("KRENVATO.LOG"), list);
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

TEST(NameScanRun, MissingLogEndsWithReport53AfterTheBanner) {
  test_support::ScratchDir dir;
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  expect_report_only(r, 53, e2e::banner());
  EXPECT_FALSE(dir.exists("KRENVATO.LOG"));
}

TEST(NameScanRun, MissingLogLeavesAnOldNameListAsItWas) {
  test_support::ScratchDir dir;
  dir.write("KRENVATO.LOG", "vom letzten Lauf\r\n");
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  expect_report_only(r, 53, e2e::banner());
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "vom letzten Lauf\r\n");
}

TEST(NameScanRun, LowerCaseLogIsFound) {
  test_support::ScratchDir dir;
  dir.write("pusalide.log", "Datei: KLEIN\r\n");
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  EXPECT_EQ(r.out.substr(0, e2e::banner().size() + 6), e2e::banner() + "KLEIN ");
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "KLEIN\r\n");
}

// The output name reaching the input log: refused before anything is cut.
TEST(NameScanRun, NameListLinkedToTheLogIs55AndTheLogIsUntouched) {
  for (bool hard : {false, true}) {
    test_support::ScratchDir dir;
    const std::string log = kSep + "Datei: A\r\nwertvoll\r\n";
    dir.write("PUSALIDE.LOG", log);
    if (hard)
      ASSERT_EQ(::link(dir.file("PUSALIDE.LOG").c_str(), dir.file("KRENVATO.LOG").c_str()), 0);
    else
      ASSERT_EQ(::symlink("PUSALIDE.LOG", dir.file("KRENVATO.LOG").c_str()), 0);
    RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
    expect_report_only(r, 55, e2e::banner());
    EXPECT_EQ(dir.read("PUSALIDE.LOG"), log) << (hard ? "hard link" : "symlink");
  }
}

TEST(NameScanRun, DirectoryInPlaceOfTheLogIs75) {
  test_support::ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.file("PUSALIDE.LOG").c_str(), 0777), 0);
  RunResult r = run_program(test_support::krenvato_exe(), stopping_after_scan(dir));
  expect_report_only(r, 75, e2e::banner());
}

TEST(NameScanRun, ReadOnlyNameListIs75AndStaysAsItWas) {
  auto user = test_support::unprivileged_user_if_root();
  if (!user) GTEST_SKIP() << "not root: cannot run as an unprivileged user";
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", "Datei: A\r\n");
  dir.write("KRENVATO.LOG", "gesch\x81tzt\r\n");
  ASSERT_EQ(::chmod(dir.file("KRENVATO.LOG").c_str(), 0444), 0);
  RunOptions o = stopping_after_scan(dir);
  o.as_user = user;
  RunResult r = run_program(test_support::krenvato_exe(), o);
  expect_report_only(r, 75, e2e::banner());
  EXPECT_EQ(dir.read("KRENVATO.LOG"), "gesch\x81tzt\r\n");
}

TEST(NameScanRun, FullMediumIs61DuringTheScanAndKeepsWhatWasWritten) {
  // One-letter names: the name list (three bytes a name) outgrows the
  // file-size limit while the console output (two bytes a name), captured in
  // a file under the same limit, stays below it.
  test_support::ScratchDir dir;
  std::string log, list, shown;
  for (int i = 0; i < 1500; ++i) {
    std::string name(1, static_cast<char>('A' + i % 26));
    log += "Datei: " + name + "\r\n";
    list += name + "\r\n";
    // The sixth block (bytes 2561 to 3072) goes out, in part, when the
    // 1025th name is written, after it has been shown.
    if (i < 1025) shown += name + " ";
  }
  dir.write("PUSALIDE.LOG", log);
  RunOptions o = stopping_after_scan(dir);
  o.file_size_limit = 3000;
  RunResult r = run_program(test_support::krenvato_exe(), o);
  std::size_t at = r.out.find(e2e::report_prefix(61));
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string names = r.out.substr(e2e::banner().size(), at - e2e::banner().size());
  EXPECT_EQ(std::regex_replace(names, std::regex("\r\n"), ""), shown);
  expect_report_only(r, 61, r.out.substr(0, at));
  EXPECT_EQ(dir.read("KRENVATO.LOG"), list.substr(0, 3000));
  EXPECT_EQ(dir.read("PUSALIDE.LOG"), log);
}

}  // namespace
