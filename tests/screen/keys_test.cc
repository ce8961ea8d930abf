// The keys during a run, in a real terminal: Ctrl+S pauses and any key
// resumes, the interrupt key while paused only resumes, Ctrl+P switches
// printer echo to a print spooler on PATH, and a printer that fails ends the
// run with code 57.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"

namespace {

using screen_test::glyphs;
using screen_test::helper;
using screen_test::hex;
using screen_test::Program;
using screen_test::TmuxSession;

using Screen = std::vector<std::string>;

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The run prints a numbered line every 2 ms until it is stopped.
TmuxSession long_run() { return TmuxSession(80, 25, helper("clear slow:100000:2")); }

bool makes_progress(const TmuxSession& t) {
  Screen before = t.screen();
  return TmuxSession::eventually([&] { return t.screen() != before; }, 3000);
}

// Pauses the run and checks that it makes no progress while paused.
void pause_and_check_still(const TmuxSession& t) {
  t.send_keys("C-s");
  pause_ms(200);  // a frame already under way may still arrive
  Screen paused = t.screen();
  pause_ms(500);
  EXPECT_EQ(t.screen(), paused) << "the run went on while paused";
  EXPECT_FALSE(t.cursor_visible()) << "the cursor is hidden for the whole run";
}

TEST(PauseKey, CtrlSPausesAndAnyKeyResumes) {
  TmuxSession t = long_run();
  ASSERT_TRUE(t.screen_shows("Zeile 10"));
  pause_and_check_still(t);
  t.send_keys("x");
  EXPECT_TRUE(makes_progress(t));
  // A key other than the pause key does nothing while running.
  t.send_keys("y");
  EXPECT_TRUE(makes_progress(t));
  t.send_keys("C-c");
  ASSERT_TRUE(t.screen_shows("*Unterbrochen*"));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

TEST(PauseKey, InterruptKeyWhilePausedOnlyResumes) {
  TmuxSession t = long_run();
  ASSERT_TRUE(t.screen_shows("Zeile 10"));
  pause_and_check_still(t);
  t.send_keys("C-c");
  EXPECT_TRUE(makes_progress(t));
  EXPECT_FALSE(t.screen_shows("*Unterbrochen*", 300));
  t.send_keys("C-c");
  ASSERT_TRUE(t.screen_shows("*Unterbrochen*"));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 130);
}

TEST(PauseKey, SigtermWhilePausedEndsTheRun) {
  TmuxSession t = long_run();
  ASSERT_TRUE(t.screen_shows("Zeile 10"));
  pause_and_check_still(t);
  ::kill(t.pid(), SIGTERM);
  EXPECT_EQ(t.exit_status(), 130);
  EXPECT_TRUE(t.screen_shows("*Unterbrochen*", 0));
}

// Keys that would stop or kill a run whose screen is half drawn do nothing
// while the run reads the keys.
class StopKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(StopKeys, DoNotStopARunThatHoldsTheDisplay) {
  TmuxSession t = long_run();
  ASSERT_TRUE(t.screen_shows("Zeile 10"));
  t.send_keys(GetParam());
  EXPECT_TRUE(makes_progress(t));
  t.send_keys("C-c");
  ASSERT_TRUE(t.screen_shows("*Unterbrochen*"));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Keys, StopKeys, ::testing::Values("C-z", "'C-\\'"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           return std::string(param.index == 0 ? "Suspend" : "Quit");
                         });

// A helper that shows "vorher", then runs `steps` once the file "go" is
// there, with standard input elsewhere, so the tool reads no keys and
// Ctrl+S stops the terminal's output (flow control).
Program stopped_terminal_helper(const std::string& steps) {
  Program p = helper("clear line:" + hex("vorher") + " until:go " + steps);
  p.stdin_redirect = "/dev/null";
  return p;
}

// Stops the terminal, then lets the helper's steps begin.
void start_on_stopped_terminal(TmuxSession& t) {
  ASSERT_TRUE(t.screen_shows("vorher"));
  t.send_keys("C-s");
  pause_ms(100);
  t.dir().write("go", "");
}

// A stopped terminal does not hold the run back: frames are skipped, and the
// screen is complete once the terminal goes on.
TEST(StoppedTerminal, RunGoesOnAndScreenIsExactAtTheEnd) {
  // Enough frames of full rows to fill the terminal's buffer many times.
  std::string prefix = "Zeile " + std::string(54, '=') + " ";
  TmuxSession t(80, 25, stopped_terminal_helper("lines:3000000:" + hex(prefix) + " touch:done"));
  start_on_stopped_terminal(t);
  EXPECT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("done"); }, 60000)) << "held back by the terminal";
  EXPECT_FALSE(t.ended());
  t.send_keys("C-q");
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(23), prefix + "3000000");
  EXPECT_EQ(t.row(1), prefix + "2999978");
  EXPECT_EQ(t.row(24), "");
}

// A break signal ends a run whose terminal is stopped, without waiting for
// the terminal to go on; the modes are back once it does.
TEST(StoppedTerminal, BreakSignalEndsTheRunAnyway) {
  TmuxSession t(80, 25, stopped_terminal_helper("slow:100000:1"));
  start_on_stopped_terminal(t);
  pause_ms(500);
  ::kill(t.pid(), SIGTERM);
  // The pane's script notes the status at once and shows it (the pane
  // title) only once the terminal goes on.
  EXPECT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("status.tmp") || t.dir().exists("status"); }, 10000))
      << "the stopped terminal held the end back";
  t.send_keys("C-q");
  ASSERT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

// A fake spooler in bin/ of the session's directory.
void install_spooler(const TmuxSession& t, const std::string& body) {
  std::string dir = t.dir().file("bin");
  screen_test::shell_output("mkdir -p " + screen_test::quoted(dir));
  t.dir().write("bin/lpr", "#!/bin/sh\n" + body + "\n");
  screen_test::shell_output("chmod +x " + screen_test::quoted(dir + "/lpr"));
}

// The run prints a line, waits for the file "go" while the test presses
// Ctrl+P, then prints what the printer should get.
Program echo_run(const std::string& after_go) {
  Program p = helper("clear line:" + hex("vorher") + " until:go " + after_go);
  return p;
}

void press_ctrl_p_and_go(const TmuxSession& t) {
  ASSERT_TRUE(t.screen_shows("vorher"));
  t.send_keys("C-p");
  pause_ms(200);
  t.dir().write("go", "");
}


TEST(PrinterEcho, CtrlPSendsScreenOutputToSpoolerWithLineFeeds) {
  Program p = echo_run("text:" + hex("Name1") + " text:" + hex(" ") + " line:" + hex("gedruckt") +
                       " text:" + hex(std::string(78, '-')) + " text:" + hex("abc"));
  p.before = "export PATH=\"$PWD/bin:$PATH\"\n";
  TmuxSession t(80, 25, p);
  install_spooler(t, "cat > \"$PWD/printed\"");
  press_ctrl_p_and_go(t);
  ASSERT_EQ(t.exit_status(), 0);
  // The item that did not fit brought its line end along.
  std::string expected = "Name1 gedruckt\r\n" + std::string(78, '-') + "\r\nabc";
  EXPECT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("printed") && t.dir().read("printed") == expected; }))
      << (t.dir().exists("printed") ? t.dir().read("printed") : "nothing printed");
  // The screen shows the same as without echo.
  EXPECT_EQ(t.row(2), "Name1 gedruckt");
  EXPECT_EQ(t.row(3), std::string(78, '-'));
  EXPECT_EQ(t.row(4), "abc");
}

TEST(PrinterEcho, CtrlPAgainSwitchesEchoOff) {
  Program p = helper("clear line:" + hex("vorher") + " until:go line:" + hex("an") + " until:stop line:" + hex("aus"));
  p.before = "export PATH=\"$PWD/bin:$PATH\"\n";
  TmuxSession t(80, 25, p);
  install_spooler(t, "cat > \"$PWD/printed\"");
  press_ctrl_p_and_go(t);
  ASSERT_TRUE(t.screen_shows("an"));
  t.send_keys("C-p");
  pause_ms(200);
  t.dir().write("stop", "");
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("printed") && t.dir().read("printed") == "an\r\n"; }));
}

TEST(PrinterEcho, NoSpoolerOnPathEndsRunWithCode57) {
  Program p = echo_run("line:" + hex("gedruckt"));
  p.before = "export PATH=\"$PWD/bin\"\n";  // holds no lpr
  TmuxSession t(80, 25, p);
  press_ctrl_p_and_go(t);
  ASSERT_TRUE(t.screen_shows(glyphs(messages::text_of(57))));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 57);
}

TEST(PrinterEcho, SpoolerThatStopsReadingEndsRunWithCode57) {
  Program p = echo_run("slow:3000:1");
  p.before = "export PATH=\"$PWD/bin:$PATH\"\n";
  TmuxSession t(80, 25, p);
  install_spooler(t, "exit 0");
  press_ctrl_p_and_go(t);
  ASSERT_TRUE(t.screen_shows(glyphs(messages::text_of(57))));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 57);
}

TEST(PrinterEcho, NoEffectOnStreamRoute) {
  Program p = echo_run("line:" + hex("gedruckt"));
  p.before = "export PATH=\"$PWD/bin:$PATH\"\n";
  p.stdout_redirect = "out";
  TmuxSession t(80, 25, p);
  install_spooler(t, "cat > \"$PWD/printed\"");
  pause_ms(300);
  t.send_keys("C-p");
  pause_ms(200);
  t.dir().write("go", "");
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.dir().read("out"), "vorher\r\ngedruckt\r\n");
  pause_ms(200);
  EXPECT_FALSE(t.dir().exists("printed"));
}

}  // namespace
