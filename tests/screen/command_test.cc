// A command run from the screen route, in a real terminal: it gets the
// terminal in the user's modes with the cursor shown where the console's
// cursor stands, the interrupt key is its own, and the tool's output goes on
// where the command left the cursor.

#include <gtest/gtest.h>

#include <string>

#include "tests/screen/tmux_session.h"

namespace {

using screen_test::helper;
using screen_test::hex;
using screen_test::TmuxSession;

std::string cmd(const std::string& shell_line) { return " cmd:" + hex(shell_line); }

TEST(CommandOnScreen, SilentCommandLeavesTheLineGoingOn) {
  TmuxSession t(80, 25, helper("clear line:" + hex("oben") + " text:" + hex("ABC") + cmd("true") + " text:" + hex("DEF")));
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(2), "ABCDEF");
  EXPECT_EQ(t.row(3), "");
}

TEST(CommandOnScreen, OutputContinuesWhereTheCommandLeftTheCursor) {
  TmuxSession t(80, 25, helper("clear text:" + hex("ABC") + cmd("printf 'vom Befehl'") + " text:" + hex("DEF") +
                               cmd("printf 'Zeile\\n'") + " text:" + hex("GHI")));
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(1), "ABCvom BefehlDEFZeile");
  EXPECT_EQ(t.row(2), "GHI");
}

TEST(CommandOnScreen, FullLineGoesOnInTheNextRow) {
  std::string full(80, 'F');
  TmuxSession t(80, 25, helper("clear text:" + hex(full) + cmd("true") + " text:" + hex("x") + " line:" + hex("")));
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(1), full);
  EXPECT_EQ(t.row(2), "x");
  EXPECT_EQ(t.cursor(), std::make_pair(3, 1));
}

TEST(CommandOnScreen, CursorLeftOnRowRScrollsTheTextArea) {
  TmuxSession t(80, 25, helper("clear lines:10:" + hex("Zeile ") + cmd("printf '\\033[25;1H'") + " text:" + hex("danach")));
  ASSERT_EQ(t.exit_status(), 0);
  // One line end through the console: everything up one row, the tool's
  // output at column 1 of row 24, row 25 blank.
  EXPECT_EQ(t.row(1), "Zeile 2");
  EXPECT_EQ(t.row(9), "Zeile 10");
  EXPECT_EQ(t.row(24), "danach");
  EXPECT_EQ(t.row(25), "");
}

TEST(CommandOnScreen, CommandOutputScrollsWithTheTextArea) {
  TmuxSession t(80, 25, helper("clear lines:23:" + hex("Zeile ") + cmd("printf 'B1\\nB2\\n'") + " line:" + hex("T1") +
                               " line:" + hex("T2")));
  ASSERT_EQ(t.exit_status(), 0);
  // The command's two lines and the tool's two lines, each scrolling the
  // text area only: row 25 is never written.
  EXPECT_EQ(t.row(20), "B1");
  EXPECT_EQ(t.row(21), "B2");
  EXPECT_EQ(t.row(22), "T1");
  EXPECT_EQ(t.row(23), "T2");
  EXPECT_EQ(t.row(24), "");
  EXPECT_EQ(t.row(25), "");
  EXPECT_EQ(t.row(19), "Zeile 23");
}

TEST(CommandOnScreen, CommandGetsUserModesAndVisibleCursor) {
  TmuxSession t(80, 25, helper("clear text:" + hex("Eingabe: ") + cmd("stty -a > inside; touch ready; sleep 1")));
  ASSERT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("ready"); }));
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.cursor(), std::make_pair(1, 10));
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.dir().read("inside"), t.modes_before());
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

TEST(CommandOnScreen, InterruptKeyGoesToTheCommandNotTheTool) {
  TmuxSession t(80, 25, helper("clear" + cmd("touch ready; sleep 30; echo nicht") + " line:" + hex("weiter")));
  ASSERT_TRUE(TmuxSession::eventually([&] { return t.dir().exists("ready"); }));
  t.send_keys("C-c");
  ASSERT_EQ(t.exit_status(5000), 0);
  EXPECT_TRUE(t.screen_shows("weiter", 0));
  EXPECT_FALSE(t.screen_shows("*Unterbrochen*", 0));
}

}  // namespace
