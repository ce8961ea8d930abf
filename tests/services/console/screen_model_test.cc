// The screen route's in-memory display: the screen byte rules, wrapping,
// scrolling of the text area only, and what the renderer is told.

#include "services/console/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using services::screen::ScreenModel;

// Trailing blanks are cut, so an untouched row reads as "" and "Name " reads as "Name". Where a
// blank itself matters, the tests look at cell() or row_cells() instead.
std::string row_text(const ScreenModel& m, int row) {
  std::string s(m.row_cells(row));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Both values count from 1. The column may be one past the width: w + 1 means the line is full and
// the wrap is still to come.
struct Cursor {
  int row;
  int column;
};

void expect_cursor(const ScreenModel& m, Cursor c) {
  EXPECT_EQ(m.row(), c.row);
  EXPECT_EQ(m.column(), c.column);
}

// Filling the last column does not wrap yet. The cursor waits at w + 1 in the same row, so the
// line end that follows moves down one row and not two.
TEST(ScreenModel, TextOfExactlyWidthThenLineEndLeavesNoBlankRow) {
  for (int w : {40, 80}) {
    ScreenModel m(w, 25);
    m.put(std::string(static_cast<std::size_t>(w), 'A'));
    expect_cursor(m, {1, w + 1});
    m.new_line();
    expect_cursor(m, {2, 1});
    m.put("B");
    EXPECT_EQ(row_text(m, 2), "B");
  }
}

TEST(ScreenModel, CharacterAtFullLineGoesToNextRow) {
  ScreenModel m(80, 25);
  m.put(std::string(79, 'x') + "N");
  m.put(" ");
  EXPECT_EQ(row_text(m, 1), std::string(79, 'x') + "N");
  // An untouched cell is blank as well. The cursor at column 2 is what tells that the blank
  // wrapped and took up a cell.
  EXPECT_EQ(m.cell(2, 1), ' ');
  expect_cursor(m, {2, 2});
}

TEST(ScreenModel, LongTextWrapsCharacterByCharacter) {
  ScreenModel m(40, 25);
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  m.put(text);
  EXPECT_EQ(row_text(m, 1), text.substr(0, 40));
  EXPECT_EQ(row_text(m, 2), text.substr(40, 40));
  EXPECT_EQ(row_text(m, 3), text.substr(80));
  // 100 characters are 40 + 40 + 20, so the third row holds 20 and the cursor stands in column 21.
  expect_cursor(m, {3, 21});
}

TEST(ScreenModel, PrintingPastLastTextRowScrollsAndKeepsRowRBlank) {
  for (int r : {25, 43, 50}) {
    ScreenModel m(80, r);
    for (int i = 1; i <= r + 5; ++i) {
      m.put("Zeile " + std::to_string(i));
      m.new_line();
    }
    // Lines 1..r+5, each followed by a new line: the last r-2 of them stand
    // in rows 1..r-2, the cursor on the blank row r-1.
    for (int row = 1; row <= r - 2; ++row) EXPECT_EQ(row_text(m, row), "Zeile " + std::to_string(row + 7));
    EXPECT_EQ(row_text(m, r - 1), "");
    EXPECT_EQ(row_text(m, r), "");
    expect_cursor(m, {r - 1, 1});
    // Of the r + 5 line ends, the first r - 2 only walk the cursor from row 1 to row r - 1, and
    // the other 7 scroll. For r = 25 that is 30 line ends, 23 moves and 7 scrolls, which leaves
    // "Zeile 8" in row 1.
    EXPECT_EQ(m.take_changes().scrolls, 7u);
  }
}

TEST(ScreenModel, WrappingOnLastTextRowScrolls) {
  ScreenModel m(40, 25);
  // 23 line ends bring the cursor from row 1 to row 24, the last text row, without a scroll. The
  // 41st q then finds the line full and scrolls it up to row 23.
  for (int i = 0; i < 23; ++i) m.new_line();
  m.put(std::string(45, 'q'));
  EXPECT_EQ(row_text(m, 23), std::string(40, 'q'));
  EXPECT_EQ(row_text(m, 24), "qqqqq");
  EXPECT_EQ(row_text(m, 25), "");
  expect_cursor(m, {24, 6});
}

// A tab writes blanks up to the next stop 9, 17, 25, ...: at least one.
struct TabCase {
  int start_column;
  int end_row;
  // May be 81, since the stop after 73 is the full-line position: from 73 eight blanks fill
  // columns 73 to 80, from 80 a single one does.
  int end_column;
};

class ScreenTab : public ::testing::TestWithParam<TabCase> {};

TEST_P(ScreenTab, ReachesNextStop) {
  const TabCase& c = GetParam();
  ScreenModel m(80, 25);
  m.put("#");
  m.place_cursor(1, c.start_column);
  m.put("\t");
  expect_cursor(m, {c.end_row, c.end_column});
}

INSTANTIATE_TEST_SUITE_P(Stops, ScreenTab,
                         ::testing::Values(TabCase{1, 1, 9}, TabCase{7, 1, 9}, TabCase{8, 1, 9}, TabCase{9, 1, 17},
                                           TabCase{73, 1, 81}, TabCase{80, 1, 81},
                                           TabCase{81, 2, 9}));  // a full line: new line, then to 9

TEST(ScreenModel, TabOverwritesWithBlanks) {
  ScreenModel m(80, 25);
  m.put("abcdefghij");
  m.place_cursor(1, 3);
  // From column 3 the tab blanks columns 3 to 8 and stops at 9, where X replaces i. The j in
  // column 10 is beyond the stop and stays.
  m.put("\tX");
  EXPECT_EQ(row_text(m, 1), "ab      Xj");
}

// Codes 28 to 31 move the cursor and write nothing.
struct MoveCase {
  const char* name;
  Cursor from;
  // Besides 28 to 31 the cases include 11, which moves the cursor home, also without writing.
  unsigned char code;
  Cursor to;
};

class ScreenCursorMove : public ::testing::TestWithParam<MoveCase> {};

// At the ends of the text area the cursor stays instead of scrolling: right from {24, 80} changes
// nothing, and right from {24, 81} falls back to column 80. The screen starts blank, so a cell
// written by a move would show up in the row check.
TEST_P(ScreenCursorMove, MovesWithinTextArea) {
  const MoveCase& c = GetParam();
  ScreenModel m(80, 25);
  m.place_cursor(c.from.row, c.from.column);
  m.put(std::string(1, static_cast<char>(c.code)));
  expect_cursor(m, c.to);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(m, row), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ScreenCursorMove,
    ::testing::Values(MoveCase{"RightInLine", {5, 10}, 28, {5, 11}}, MoveCase{"RightAtW", {5, 80}, 28, {6, 1}},
                      MoveCase{"RightAtWOnLastTextRow", {24, 80}, 28, {24, 80}},
                      MoveCase{"RightAtFullLineOnLastTextRow", {24, 81}, 28, {24, 80}},
                      MoveCase{"LeftInLine", {5, 10}, 29, {5, 9}}, MoveCase{"LeftAtColumnOne", {5, 1}, 29, {4, 80}},
                      MoveCase{"LeftAtHome", {1, 1}, 29, {1, 1}}, MoveCase{"LeftAtFullLine", {3, 81}, 29, {3, 80}},
                      MoveCase{"Up", {5, 7}, 30, {4, 7}}, MoveCase{"UpOnRowOne", {1, 7}, 30, {1, 7}},
                      MoveCase{"Down", {5, 7}, 31, {6, 7}}, MoveCase{"DownOnLastTextRow", {24, 7}, 31, {24, 7}},
                      MoveCase{"Home", {12, 40}, 11, {1, 1}}),
    [](const ::testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

TEST(ScreenModel, FormFeedClearsEverythingAndHomes) {
  ScreenModel m(80, 25);
  m.put("alt\r\nalt");
  (void)m.take_changes();
  m.put("\x0cneu");
  EXPECT_EQ(row_text(m, 1), "neu");
  EXPECT_EQ(row_text(m, 2), "");
  expect_cursor(m, {1, 4});
  // The earlier changes were taken before the form feed was put, so the flag can come from nothing
  // else.
  EXPECT_TRUE(m.take_changes().cleared);
}

TEST(ScreenModel, BellWritesNoCell) {
  ScreenModel m(80, 25);
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  m.put("a\x07" "b");
  EXPECT_EQ(row_text(m, 1), "ab");
  EXPECT_EQ(m.take_changes().bells, 1u);
}

TEST(ScreenModel, LineFeedAndCarriageReturnBothStartANewLine) {
  ScreenModel m(80, 25);
  m.put("abc\ndef\rghi");
  EXPECT_EQ(row_text(m, 1), "abc");
  EXPECT_EQ(row_text(m, 2), "def");
  EXPECT_EQ(row_text(m, 3), "ghi");
}

TEST(ScreenModel, EveryOtherByteIsACharacterCell) {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (!services::screen::is_screen_control(static_cast<unsigned char>(b))) bytes += static_cast<char>(b);
  // 256 byte values less the 10 control codes.
  ASSERT_EQ(bytes.size(), 246u);
  ScreenModel m(80, 25);
  m.put(bytes);
  std::string shown;
  for (int row = 1; row <= 4; ++row) shown += m.row_cells(row);
  EXPECT_EQ(shown.substr(0, bytes.size()), bytes);
  // 246 characters fill three rows of 80 and put 6 in row 4, so the cursor is in column 7.
  expect_cursor(m, {4, 246 - 240 + 1});
}

TEST(ScreenModel, ControlCodesAreExactlyTheTable) {
  std::string controls;
  for (int b = 0; b < 256; ++b)
    if (services::screen::is_screen_control(static_cast<unsigned char>(b))) controls += static_cast<char>(b);
  // The loop collects in ascending order, so the literal has to be sorted too.
  EXPECT_EQ(controls, std::string("\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f"));
}

TEST(ScreenModel, WholeTextInOnePassEqualsByteByByte) {
  std::string text = "Datei \t\x1b[2J\x01 ";
  // 7 and 256 have no common factor, so the first 256 steps produce every byte value once, control
  // codes included, in a mixed order.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 % 256);
  ScreenModel whole(40, 25);
  ScreenModel single(40, 25);
  whole.place_cursor(20, 33);
  single.place_cursor(20, 33);
  whole.put(text);
  for (char c : text) single.put_byte(static_cast<unsigned char>(c));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(whole.row_cells(row), single.row_cells(row)) << "row " << row;
  EXPECT_EQ(whole.row(), single.row());
  EXPECT_EQ(whole.column(), single.column());
}

TEST(ScreenModel, SystemOutputShowsBytesAndNeverReachesRowR) {
  ScreenModel m(80, 25);
  for (int i = 0; i < 23; ++i) m.new_line();
  m.put("Name ");
  // Here a line feed after a carriage return makes one new line, and byte 7 takes a cell instead
  // of sounding the bell. The three line feeds each scroll, which lifts "Name" from row 24 to row
  // 21.
  m.system_output("\r\nDatei nicht gefunden\x07\r\n\r\nTaste");
  EXPECT_EQ(row_text(m, 21), "Name");
  EXPECT_EQ(row_text(m, 22), std::string("Datei nicht gefunden\x07"));
  EXPECT_EQ(row_text(m, 23), "");
  EXPECT_EQ(row_text(m, 24), "Taste");
  EXPECT_EQ(row_text(m, 25), "");
  expect_cursor(m, {24, 6});
}

TEST(ScreenModel, LineFeedAloneKeepsTheColumnInSystemOutput) {
  ScreenModel m(80, 25);
  // After "ab" the cursor is in column 3, and the line feed changes only the row. In put() the
  // same byte also returns to column 1.
  m.system_output("ab\ncd");
  EXPECT_EQ(row_text(m, 2), "  cd");
}

TEST(ScreenModel, CursorOnRowRIsLeftByTheNextLineEnd) {
  ScreenModel m(80, 25);
  m.put("oben");
  m.place_cursor(25, 30);
  expect_cursor(m, {25, 30});
  // A line end on row r acts as one on the last text row: the text area scrolls once and the
  // cursor lands in row 24, never below it.
  m.new_line();
  expect_cursor(m, {24, 1});
  EXPECT_EQ(m.take_changes().scrolls, 1u);
  EXPECT_EQ(row_text(m, 25), "");
}

TEST(ScreenModel, CharacterOnRowRGoesToTheTextAreaFirst) {
  ScreenModel m(80, 25);
  m.place_cursor(25, 1);
  m.put("x");
  EXPECT_EQ(row_text(m, 25), "");
  EXPECT_EQ(row_text(m, 24), "x");
}

TEST(ScreenModel, PlacedCursorIsClamped) {
  ScreenModel m(80, 25);
  m.place_cursor(99, 99);
  // The column limit is 81 and not 80, because the full-line position is a valid place for the
  // cursor.
  expect_cursor(m, {25, 81});
  m.place_cursor(0, 0);
  expect_cursor(m, {1, 1});
}

TEST(ScreenModel, ClearCountsOnlyLaterScrolls) {
  ScreenModel m(80, 25);
  for (int i = 0; i < 30; ++i) m.new_line();
  m.clear();
  for (int i = 0; i < 26; ++i) m.new_line();
  ScreenModel::Changes c = m.take_changes();
  EXPECT_TRUE(c.cleared);
  // clear() drops the 7 scrolls counted before it and homes the cursor. Of the 26 line ends after
  // it, 23 reach row 24 and 3 scroll.
  EXPECT_EQ(c.scrolls, 3u);
  // Taking the changes resets them, so a second call with nothing in between reports none.
  c = m.take_changes();
  EXPECT_FALSE(c.cleared);
  EXPECT_EQ(c.scrolls, 0u);
}

}  // namespace
