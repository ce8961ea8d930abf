// The screen route in a real terminal (tmux): the cleared screen with the
// banner, wrapping at the display width, scrolling of the text area with
// row R kept blank, terminal sizes that fit no text mode, and log bytes that
// must show as glyphs without touching the terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::glyphs;
using screen_test::helper;
using screen_test::hex;
using screen_test::Program;
using screen_test::TmuxSession;
using screen_test::wrapped;

struct Size {
  int columns;
  int rows;
  int w;  // the display's width and rows for that terminal
  int r;
};

std::string size_name(const ::testing::TestParamInfo<Size>& p) {
  return std::to_string(p.param.columns) + "x" + std::to_string(p.param.rows);
}

const Size kSizes[] = {{80, 25, 80, 25}, {40, 25, 40, 25}, {80, 50, 80, 50}, {100, 30, 80, 25}};

// A shell loop that fills the terminal before the program runs, so that a
// screen the program did not clear shows.
const char* kFillScreen = "i=0; while [ $i -lt 60 ]; do echo Altlast $i; i=$((i+1)); done\n";
// A log with no entry: the run shows the banner and nothing else.
const char* kLogWithoutEntries = "printf 'Kein Eintrag\\r\\n' > PUSALIDE.LOG\n";

void expect_blank_from(const std::vector<std::string>& screen, std::size_t first_row) {
  for (std::size_t i = first_row; i < screen.size(); ++i) EXPECT_EQ(screen[i], "") << "row " << i + 1;
}

class BannerOnTerminal : public ::testing::TestWithParam<Size> {};

TEST_P(BannerOnTerminal, ShowsBannerOnClearedScreen) {
  const Size& s = GetParam();
  Program p;
  p.command_line = screen_test::quoted(test_support::krenvato_exe());
  p.before = std::string(kLogWithoutEntries) + kFillScreen;
  TmuxSession t(s.columns, s.rows, p);
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> expected;
  for (const std::string* line : {&messages::text::banner_title(), &messages::text::banner_author(),
                                  &messages::text::banner_web()})
    for (const std::string& row : wrapped(glyphs(*line), s.w)) expected.push_back(row);
  std::vector<std::string> screen = t.screen();
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(screen[i], expected[i]) << "row " << i + 1;
  expect_blank_from(screen, expected.size());
  // Normal end: the cursor visible where the output left it.
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.cursor(), std::make_pair(static_cast<int>(expected.size()) + 1, 1));
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Sizes, BannerOnTerminal, ::testing::ValuesIn(kSizes), size_name);

class WrapOnTerminal : public ::testing::TestWithParam<Size> {};

TEST_P(WrapOnTerminal, TextOfExactlyWidthThenLineEndLeavesNoBlankRow) {
  const Size& s = GetParam();
  std::string full(static_cast<std::size_t>(s.w), 'W');
  TmuxSession t(s.columns, s.rows, helper("clear line:" + hex(full) + " line:" + hex("danach")));
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> screen = t.screen();
  EXPECT_EQ(screen[0], full);
  EXPECT_EQ(screen[1], "danach");
  expect_blank_from(screen, 2);
  EXPECT_EQ(t.cursor(), std::make_pair(3, 1));
}

TEST_P(WrapOnTerminal, BlankAfterNameEndingAtLastColumnStartsNextRow) {
  const Size& s = GetParam();
  std::string name = std::string(static_cast<std::size_t>(s.w - 9), '-') + "LETZTER.X";
  TmuxSession t(s.columns, s.rows,
                helper("clear text:" + hex(name) + " text:" + hex(" ") + " text:" + hex("NAECHSTER") + " text:" + hex(" ")));
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(1), name);
  EXPECT_EQ(t.row(2), " NAECHSTER");
  // The trailing blank moved the cursor on: the line ended in it.
  EXPECT_EQ(t.cursor(), std::make_pair(2, 12));
}

TEST_P(WrapOnTerminal, PrintingPastLastTextRowScrollsAndRowRStaysBlank) {
  const Size& s = GetParam();
  int lines = s.r + 5;
  TmuxSession t(s.columns, s.rows, helper("clear lines:" + std::to_string(lines) + ":" + hex("Zeile ")));
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> screen = t.screen();
  // Every line ended: the cursor is on the blank row R - 1, the last lines above it.
  for (int row = 1; row <= s.r - 2; ++row)
    EXPECT_EQ(screen[static_cast<std::size_t>(row - 1)], "Zeile " + std::to_string(row + lines - (s.r - 2)))
        << "row " << row;
  expect_blank_from(screen, static_cast<std::size_t>(s.r - 2));
  EXPECT_EQ(t.cursor(), std::make_pair(s.r - 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WrapOnTerminal, ::testing::ValuesIn(kSizes), size_name);

// A terminal smaller than 80 x 25: the columns that fit, and the rows of the
// text area around the cursor, so the newest output is always in view.
TEST(SmallTerminal, ShowsTheRowsAroundTheCursor) {
  std::string long_line(70, 'L');
  TmuxSession t(60, 20, helper("clear line:" + hex(long_line) + " lines:30:" + hex("Zeile ")));
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> screen = t.screen();
  // The display holds 24 text rows: lines 8..30 and the cursor's blank row.
  // The terminal shows the last 20 of them.
  for (int row = 1; row <= 19; ++row)
    EXPECT_EQ(screen[static_cast<std::size_t>(row - 1)], "Zeile " + std::to_string(row + 11)) << "row " << row;
  EXPECT_EQ(screen[19], "");
  EXPECT_EQ(t.cursor(), std::make_pair(20, 1));
}

TEST(SmallTerminal, CutsRowsToTheTerminalWidth) {
  std::string long_line = std::string(59, 'a') + "bcdefghij";
  TmuxSession t(60, 20, helper("clear line:" + hex(long_line) + " line:" + hex("zwei")));
  ASSERT_EQ(t.exit_status(), 0);
  // W is 80: the 68 characters stay on one row, of which 60 are shown.
  EXPECT_EQ(t.row(1), long_line.substr(0, 60));
  EXPECT_EQ(t.row(2), "zwei");
}

TEST(LogBytes, ControlBytesShowAsGlyphsAndLeaveTerminalUnharmed) {
  // Escape sequences that would clear the screen, colour the text and set
  // the window title, a bell, and other C0 and C1 bytes.
  std::string name = std::string("\x1b[2J\x1b[31mROT\x07\x01\x00\x08\x7f\x9b", 14) + "\x1b]2;TITEL\x07" "Ende";
  TmuxSession t(80, 25, helper("clear line:" + hex("vorher") + " text:" + hex(name) + " text:" + hex(" ") +
                               " line:" + hex("nachher")));
  ASSERT_EQ(t.exit_status(), 0);
  std::string without_bells;
  for (char c : name)
    if (c != '\x07') without_bells += c;
  EXPECT_EQ(t.row(1), "vorher");
  EXPECT_EQ(t.row(2), glyphs(without_bells + " nachher"));
  EXPECT_EQ(t.row(3), "");
  std::string attributes = t.screen_with_attributes();
  EXPECT_EQ(attributes.find("\x1b[31m"), std::string::npos) << "a colour reached the terminal";
  EXPECT_NE(t.format("#{pane_title}"), "TITEL");
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
}

TEST(LogBytes, EveryByteValueHasAGlyph) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (b != 7 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13 && (b < 28 || b > 31)) all += static_cast<char>(b);
  TmuxSession t(80, 25, helper("clear text:" + hex(all)));
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> screen = t.screen();
  std::string shown = screen[0] + screen[1] + screen[2] + screen[3];
  std::string expected = glyphs(all);
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  // The last cell, byte 255, is a no-break space: capture-pane keeps it.
  EXPECT_EQ(shown.substr(0, expected.size()), expected);
}

}  // namespace
