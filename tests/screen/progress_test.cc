// The progress line in a real terminal: standard output a pipe, standard
// error the terminal. The pipe's reader starts late, so the name scan waits
// on it for half a second and the line has appeared with a share of the log
// before the scan goes on; the interpreter (COMSPEC) holds the sort until
// the test lets it go, so the line can be seen while the run works.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using screen_test::Program;
using screen_test::quoted;
using screen_test::TmuxSession;

// About 4 MB: enough names that the console text fills the pipe early in the
// scan.
std::string generated_log() {
  std::string log = "==========\r\n";
  for (int i = 0; i < 40000; ++i) {
    log += "Datei: C:\\DATEN\\NAME" + std::to_string(i % 5000) + ".TXT\r\n";
    log += "Inhalt der Sicherung, Zeile eins\r\nZeile zwei\r\n==========\r\n";
  }
  return log;
}

// The interpreter the run uses: waits for the file "go", makes the count
// file a directory (a report when it is opened) if asked, then runs kcmd.
void write_gate(const test_support::ScratchDir& dir) {
  dir.write("gate.sh", "#!/bin/sh\nwhile [ ! -f go ]; do sleep 0.05; done\n"
                       "if [ -f fail ]; then mkdir KRENVATO.ANZ; fi\nexec " +
                           quoted(test_support::kcmd_exe()) + " \"$@\"\n");
  ::chmod(dir.file("gate.sh").c_str(), 0755);
}

// The same run without a terminal anywhere: its console bytes and its
// standard error.
test_support::RunResult run_without_terminal(const std::string& log, bool fail) {
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", log);
  write_gate(dir);
  dir.write("go", "");
  if (fail) dir.write("fail", "");
  test_support::RunOptions options;
  options.cwd = dir.path();
  options.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "COMSPEC=" + dir.file("gate.sh")};
  return test_support::run_program(test_support::krenvato_exe(), options);
}

struct EndCase {
  const char* name;
  bool fail;
  int status;
};

class ProgressLine : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgressLine, ShownWhileTheRunWorksThenErasedOrLeft) {
  const std::string log = generated_log();
  Program p;
  p.before = "while [ ! -f ready ]; do sleep 0.05; done\n";
  p.env = {"COMSPEC=" + std::string("./gate.sh")};
  p.command_line = "{ " + quoted(test_support::krenvato_exe()) +
                   "; echo $? > krenvato.status; } | { sleep 0.5; cat > out.txt; }";
  TmuxSession t(80, 25, p);
  t.record_output(t.dir().file("pane.bin"));
  t.dir().write("PUSALIDE.LOG", log);
  write_gate(t.dir());
  if (GetParam().fail) t.dir().write("fail", "");
  t.dir().write("ready", "");

  // While the sort is held, the line stands on the terminal.
  const std::string sorting = messages::text::progress_sort();
  ASSERT_TRUE(t.screen_shows(sorting)) << t.row(1);
  EXPECT_EQ(t.row(1), sorting);
  // Before it, the scan was shown with a share of the log read, neither
  // nothing nor all of it.
  std::string so_far = t.dir().read("pane.bin");
  std::smatch share;
  ASSERT_TRUE(std::regex_search(so_far, share, std::regex("\rNamen suchen ([0-9]+) %"))) << so_far;
  int percent = std::stoi(share[1]);
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);

  t.dir().write("go", "");
  ASSERT_EQ(t.exit_status(), 0);
  ASSERT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("krenvato.status"); }));
  EXPECT_EQ(std::stoi(t.dir().read("krenvato.status")), GetParam().status);
  if (GetParam().fail) {
    // A report leaves the last state, with a line end after it.
    EXPECT_EQ(t.row(1), messages::to_charset(messages::text::progress_count(), messages::Charset::utf8));
  } else {
    EXPECT_EQ(t.row(1), "");
  }
  for (int row = 2; row <= t.rows(); ++row) EXPECT_EQ(t.row(row), "") << row;
  // Standard output holds exactly what a run without a terminal writes, and
  // the terminal got none of it.
  test_support::RunResult plain = run_without_terminal(log, GetParam().fail);
  EXPECT_EQ(plain.exit_status, GetParam().status);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(t.dir().read("out.txt"), plain.out);
  EXPECT_EQ(t.dir().read("pane.bin").find("NAME4999"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgressLine,
                         ::testing::Values(EndCase{"Normal", false, 0}, EndCase{"Report", true, 75}),
                         [](const auto& p) { return std::string(p.param.name); });

// Standard error a file: not one byte of progress, with the terminal there.
TEST(ProgressLine, NeverWhenStandardErrorIsNoTerminal) {
  Program p;
  p.before = "while [ ! -f ready ]; do sleep 0.05; done\n";
  p.command_line = quoted(test_support::krenvato_exe()) + " 2> err.txt | { sleep 0.5; cat > out.txt; }";
  TmuxSession t(80, 25, p);
  t.record_output(t.dir().file("pane.bin"));
  t.dir().write("PUSALIDE.LOG", generated_log());
  t.dir().write("ready", "");
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.dir().read("err.txt"), "");
  EXPECT_EQ(t.dir().read("pane.bin").find("Namen"), std::string::npos);
}

}  // namespace
