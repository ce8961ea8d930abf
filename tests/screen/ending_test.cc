// The ending on the screen route, in a real terminal: the report and the key
// prompt where the console's cursor stands, the wait for one key, and the
// terminal handed back (modes, cursor, scrolling region) on every way out.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::glyphs;
using screen_test::helper;
using screen_test::hex;
using screen_test::Program;
using screen_test::TmuxSession;

std::string prompt_row() { return glyphs(messages::message(messages::kMsgKeyPrompt)); }

// The report line as the terminal shows it: 80 columns, then the rest.
void expect_report_rows(const TmuxSession& t, int first_row, messages::Code code) {
  std::string prefix = glyphs(e2e::report_prefix(code).substr(2));
  std::string shown = t.row(first_row) + t.row(first_row + 1);
  EXPECT_EQ(shown.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::regex_match(shown.substr(std::min(prefix.size(), shown.size())),
                               std::regex("[0-9A-F]{4}:[0-9A-F]{4}")))
      << shown;
}

bool prompt_shown(const TmuxSession& t) { return t.screen_shows(prompt_row()); }

TEST(ReportOnScreen, EmptyLineReportPromptThenCursorBelowAfterKey) {
  TmuxSession t(80, 25, helper("clear line:" + hex("Banner") + " fail:53"));
  ASSERT_TRUE(prompt_shown(t));
  // The report starts with a line end at column 1: an empty row first. Its
  // line is 87 characters long and goes on in the next row.
  EXPECT_EQ(t.row(1), "Banner");
  EXPECT_EQ(t.row(2), "");
  expect_report_rows(t, 3, 53);
  EXPECT_EQ(t.row(5), "");
  EXPECT_EQ(t.row(6), prompt_row());
  EXPECT_FALSE(t.ended());
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), 53);
  EXPECT_EQ(t.row(7), "");
  EXPECT_EQ(t.cursor(), std::make_pair(7, 1));
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

TEST(ReportOnScreen, InterruptKeyDoesNotEndThePrompt) {
  TmuxSession t(80, 25, helper("clear fail:53"));
  ASSERT_TRUE(prompt_shown(t));
  t.answer_prompt("C-c");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(t.ended());
  t.answer_prompt("Enter");
  EXPECT_EQ(t.exit_status(), 53);
}

TEST(ReportOnScreen, KeysTypedBeforeThePromptDoNotAnswerIt) {
  // The keys arrive while the run still goes on (it waits for the file "go",
  // made only after the keys were sent and had time to arrive); the prompt
  // discards them.
  TmuxSession t(80, 25, helper("clear slow:3:1 until:go fail:53"));
  ASSERT_TRUE(t.screen_shows("Zeile 3"));
  t.send_keys("a b c");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.dir().write("go", "");
  ASSERT_TRUE(prompt_shown(t));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(t.ended());
  t.answer_prompt("q");
  EXPECT_EQ(t.exit_status(), 53);
}

TEST(ReportOnScreen, NoPromptWhenStandardInputIsRedirected) {
  Program p = helper("clear line:" + hex("Banner") + " fail:53");
  p.stdin_redirect = "/dev/null";
  TmuxSession t(80, 25, p);
  ASSERT_EQ(t.exit_status(), 53);
  expect_report_rows(t, 3, 53);
  EXPECT_EQ(t.row(5), "");
  EXPECT_EQ(t.cursor(), std::make_pair(5, 1));
  EXPECT_TRUE(t.cursor_visible());
}

TEST(ReportOnScreen, ReportOnLastTextRowScrollsTheTextAreaOnly) {
  TmuxSession t(80, 25, helper("clear lines:30:" + hex("Zeile ") + " fail:53"));
  ASSERT_TRUE(prompt_shown(t));
  // The report (two rows), an empty row and the prompt end on row 24, the
  // text area scrolling under them; row 25 stays blank.
  expect_report_rows(t, 21, 53);
  EXPECT_EQ(t.row(19), "Zeile 30");
  EXPECT_EQ(t.row(20), "");
  EXPECT_EQ(t.row(23), "");
  EXPECT_EQ(t.row(24), prompt_row());
  EXPECT_EQ(t.row(25), "");
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), 53);
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(t.row(23), prompt_row());
  EXPECT_EQ(t.cursor(), std::make_pair(24, 1));
}

TEST(ReportOnScreen, MissingLogShowsReportAfterBanner) {
  Program p;
  p.command_line = screen_test::quoted(test_support::krenvato_exe());
  TmuxSession t(80, 25, p);
  ASSERT_TRUE(prompt_shown(t));
  EXPECT_EQ(t.row(3), glyphs(messages::text::banner_web()));
  EXPECT_EQ(t.row(4), "");
  expect_report_rows(t, 5, 53);
  EXPECT_EQ(t.row(7), "");
  EXPECT_EQ(t.row(8), prompt_row());
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), 53);
  EXPECT_EQ(t.cursor(), std::make_pair(9, 1));
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

// A full medium while the ending closes the name list after another
// failure (a line too long for a text): the second report follows the
// first with the same address, then one prompt, and one key ends the run.
TEST(ReportOnScreen, FailureInTheEndingGivesASecondReportAndOnePrompt) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit to set a file-size limit";
  test_support::ScratchDir source;
  std::string log = "==\r\n";
  for (int i = 10; i < 30; ++i) log += "Datei: N" + std::to_string(i) + "\r\n";
  source.write("PUSALIDE.LOG", log + std::string(40000, 'y') + "\r\n");
  Program p;
  p.before = "cp " + screen_test::quoted(source.file("PUSALIDE.LOG")) + " .\n";
  // The names wait in the name list's first block (100 bytes); 60 fit.
  p.command_line = "/usr/bin/prlimit --fsize=60 " + screen_test::quoted(test_support::krenvato_exe());
  TmuxSession t(80, 25, p);
  ASSERT_TRUE(prompt_shown(t));
  std::vector<std::string> rows = t.screen();
  std::string first = glyphs(e2e::report_prefix(14).substr(2, 30));
  auto at = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(first, 0) == 0; });
  ASSERT_NE(at, rows.end());
  int row = static_cast<int>(at - rows.begin()) + 1;
  // Report, line end; the second report's own line end leaves a row empty.
  expect_report_rows(t, row, 14);
  EXPECT_EQ(t.row(row + 2), "");
  expect_report_rows(t, row + 3, 61);
  EXPECT_EQ(t.row(row + 1).substr(t.row(row + 1).size() - 9), t.row(row + 4).substr(t.row(row + 4).size() - 9))
      << "both reports carry the address of the call that started the ending";
  EXPECT_EQ(t.row(row + 5), "");
  EXPECT_EQ(t.row(row + 6), prompt_row());
  EXPECT_EQ(std::count(rows.begin(), rows.end(), prompt_row()), 1);
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), 61);
  rows = t.screen();
  EXPECT_EQ(std::count(rows.begin(), rows.end(), prompt_row()), 1);
  EXPECT_EQ(t.cursor(), std::make_pair(row + 7, 1));
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

TEST(BreakOnScreen, InterruptKeyDuringLongRunEndsItWithBreakMessage) {
  TmuxSession t(80, 25, helper("clear slow:100000:2"));
  ASSERT_TRUE(t.screen_shows("Zeile 20"));
  t.send_keys("C-c");
  ASSERT_TRUE(t.screen_shows("*Unterbrochen*"));
  ASSERT_TRUE(prompt_shown(t));
  std::vector<std::string> screen = t.screen();
  std::size_t at = 0;
  while (at < screen.size() && screen[at] != "*Unterbrochen*") ++at;
  ASSERT_LT(at + 2, screen.size());
  ASSERT_GT(at, 0u);
  // The break came at the statement check before the next line: the
  // message stands at column 1 of the row after the last line.
  EXPECT_TRUE(std::regex_match(screen[at - 1], std::regex("Zeile [0-9]+"))) << screen[at - 1];
  EXPECT_EQ(screen[at + 1], prompt_row());
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

// Every way out leaves the terminal as it was found.
enum class WayOut { normal_end, report, interrupt_key, sigterm, sighup, interrupt_key_input_redirected };

struct WayOutCase {
  const char* name;
  WayOut way;
  int exit_status;
};

class HandBack : public ::testing::TestWithParam<WayOutCase> {};

TEST_P(HandBack, TerminalIsAsFound) {
  const WayOutCase& c = GetParam();
  std::string script = "clear line:" + hex("Start");
  script += c.way == WayOut::normal_end ? " lines:3:" + hex("Zeile ") : c.way == WayOut::report ? " fail:61" : " slow:100000:2";
  Program p = helper(script);
  if (c.way == WayOut::interrupt_key_input_redirected) p.stdin_redirect = "/dev/null";
  TmuxSession t(80, 25, p);
  if (c.way != WayOut::normal_end && c.way != WayOut::report) {
    ASSERT_TRUE(t.screen_shows("Zeile 5"));
  }
  switch (c.way) {
    case WayOut::normal_end:
      break;
    case WayOut::report:
      ASSERT_TRUE(prompt_shown(t));
      t.answer_prompt("x");
      break;
    case WayOut::interrupt_key:
      t.send_keys("C-c");
      ASSERT_TRUE(prompt_shown(t));
      t.answer_prompt("x");
      break;
    case WayOut::interrupt_key_input_redirected:
      t.send_keys("C-c");
      break;
    case WayOut::sigterm:
      ::kill(t.pid(), SIGTERM);
      break;
    case WayOut::sighup:
      ::kill(t.pid(), SIGHUP);
      break;
  }
  ASSERT_EQ(t.exit_status(), c.exit_status);
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.format("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  if (c.way != WayOut::normal_end && c.way != WayOut::report) {
    EXPECT_TRUE(t.screen_shows("*Unterbrochen*", 0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HandBack,
    ::testing::Values(WayOutCase{"NormalEnd", WayOut::normal_end, 0}, WayOutCase{"Report", WayOut::report, 61},
                      WayOutCase{"InterruptKey", WayOut::interrupt_key, 130},
                      WayOutCase{"InterruptKeyInputRedirected", WayOut::interrupt_key_input_redirected, 130},
                      WayOutCase{"Sigterm", WayOut::sigterm, 130}, WayOutCase{"Sighup", WayOut::sighup, 130}),
    [](const ::testing::TestParamInfo<WayOutCase>& p) { return std::string(p.param.name); });

}  // namespace
