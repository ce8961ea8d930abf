// The renderer, checked against a small ECMA-48 terminal: whatever the tool
// prints, the terminal ends up showing the model's cells as code page 437
// glyphs, and no printed byte ever reaches it as a control byte.

#include "services/console/screen_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "messages/cp437.h"
#include "services/console/screen_model.h"

namespace {

using services::screen::Position;
using services::screen::ScreenModel;
using services::screen::ScreenRenderer;

// Just the sequences a renderer may use; anything else fails the test.
class MiniTerminal {
 public:
  // Each cell holds a whole UTF-8 glyph as a string, so a glyph of several bytes still counts as
  // one column. The scrolling region starts as the full height.
  MiniTerminal(int columns, int rows)
      : columns_(columns), rows_(rows), bottom_(rows), cells_(static_cast<std::size_t>(rows),
                                                             std::vector<std::string>(static_cast<std::size_t>(columns), " ")) {}

  void feed(std::string_view bytes) {
    // The header does not advance i. Each branch moves it past what it has used, be it one byte, a
    // glyph or a whole sequence.
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = escape(bytes, i + 1);
      } else if (c == 0x07) {
        ++bells;
        ++i;
      } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xc0)) {
        ADD_FAILURE() << "control byte " << int(c) << " reached the terminal";
        ++i;
      } else {
        // The lead byte gives the length of the glyph: below 0xc0 only ASCII is left at this
        // point, below 0xe0 it is two bytes, below 0xf0 three. The arrow ← is E2 86 90 and so
        // takes three bytes but one cell.
        std::size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        glyph(std::string(bytes.substr(i, n)));
        i += n;
      }
    }
  }

  const std::string& cell(int r, int c) const {
    return cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }

  int bells = 0;
  bool cursor_visible = true;
  int row = 1;
  int column = 1;

 private:
  // Takes the index just after the ESC byte and returns the index of the first byte after the
  // sequence. On an unknown sequence it records a failure and returns i unchanged, so feed() goes
  // on with that byte as ordinary input.
  std::size_t escape(std::string_view b, std::size_t i) {
    if (i < b.size() && b[i] == 'D') {
      index();
      return i + 1;
    }
    if (i >= b.size() || b[i] != '[') {
      ADD_FAILURE() << "unexpected escape sequence";
      return i;
    }
    std::string params;
    // Collects everything up to the final byte, which lies in 0x40 to 0x7e. For "1;13H" params
    // becomes "1;13" and the final byte is H.
    for (++i; i < b.size() && !(b[i] >= 0x40 && b[i] <= 0x7e); ++i) params += b[i];
    if (i >= b.size()) {
      ADD_FAILURE() << "unterminated control sequence";
      return i;
    }
    csi(params, b[i]);
    return i + 1;
  }

  void csi(const std::string& params, char final) {
    int a = 0, b = 0;
    // Values that are missing stay 0, as they do for "?25", where the scan stops at the question
    // mark. The H branch turns such a 0 into 1.
    std::sscanf(params.c_str(), "%d;%d", &a, &b);
    // A control sequence cancels the pending wrap, so the renderer may fill the last column as
    // long as it positions the cursor before the next glyph.
    wrap_pending_ = false;
    if (final == 'H') {
      row = std::max(a, 1);
      column = std::max(b, 1);
    } else if (final == 'J' && params == "2") {
      for (auto& r : cells_) std::fill(r.begin(), r.end(), " ");
    } else if (final == 'r') {
      top_ = params.empty() ? 1 : a;
      bottom_ = params.empty() ? rows_ : b;
      EXPECT_LE(bottom_, rows_) << "scrolling region beyond the terminal";
      // Setting the region also homes the cursor, as on a real terminal, so a position sent before
      // it is lost.
      row = column = 1;
    } else if (final == 'm') {
      EXPECT_TRUE(params.empty() || params == "0") << "rendition " << params;
    } else if ((final == 'l' || final == 'h') && params == "?25") {
      cursor_visible = final == 'h';
    } else {
      ADD_FAILURE() << "unexpected control sequence " << params << final;
    }
  }

  // Moves down one row, and scrolls only when the cursor is on the bottom row of the region. With
  // the region 1 to 24 a scroll leaves row 25 as it is, which is how the display's last row stays
  // out of the scrolling.
  void index() {
    wrap_pending_ = false;
    if (row != bottom_) {
      if (row < rows_) ++row;
      return;
    }
    // Going from top to bottom, each row is overwritten only after it has been copied to the one
    // above.
    for (int r = top_; r < bottom_; ++r) cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
    std::fill(cells_[static_cast<std::size_t>(bottom_ - 1)].begin(), cells_[static_cast<std::size_t>(bottom_ - 1)].end(), " ");
  }

  void glyph(const std::string& g) {
    EXPECT_FALSE(wrap_pending_) << "a glyph past the last column would wrap the terminal";
    cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = g;
    // The cursor stays in the last column and the wrap is only noted. Filling the bottom right
    // cell therefore does not scroll, but one more glyph without a new position fails the test.
    if (column == columns_) wrap_pending_ = true;
    else ++column;
  }

  int columns_;
  int rows_;
  int top_ = 1;
  int bottom_;
  bool wrap_pending_ = false;
  std::vector<std::vector<std::string>> cells_;
};

// The first two are the size of the model's display, the last two the size of the terminal that
// shows it.
struct Geometry {
  int w, r, columns, rows;
};

std::string glyph(const ScreenModel& m, int row, int column) {
  return std::string(messages::glyph_utf8(m.cell(row, column)));
}

// Whether terminal rows 1..n show model rows offset+1..offset+n.
bool shows_window(const MiniTerminal& t, const ScreenModel& m, const Geometry& g, int offset, int n) {
  // A terminal narrower than the display is compared over its own columns only, so it has to show
  // the left part of each row.
  for (int row = 1; row <= n; ++row)
    for (int column = 1; column <= std::min(g.w, g.columns); ++column)
      if (t.cell(row, column) != glyph(m, offset + row, column)) return false;
  return true;
}

// The assertions return from this helper only, so the caller has to look for a fatal failure
// itself before it goes on.
void expect_terminal_shows_model(const MiniTerminal& t, const ScreenModel& m, const Geometry& g) {
  if (g.rows >= g.r) {
    ASSERT_TRUE(shows_window(t, m, g, 0, g.r)) << "terminal differs from the display";
    for (int row = 1; row <= g.rows; ++row) {
      for (int column = 1; column <= g.columns; ++column) {
        if (row > g.r || column > g.w) {
          ASSERT_EQ(t.cell(row, column), " ") << "outside the display";
        }
      }
    }
    return;
  }
  // A smaller terminal shows a window of the text area holding the cursor.
  int row = std::min(m.row(), g.r - 1);
  bool found = false;
  // An offset counts if its window holds the cursor row and ends no later than row r - 1. With 25
  // rows on a terminal of 20, a cursor in row 24 allows only offset 4, while one in row 10 allows
  // 0 to 4.
  for (int offset = std::max(0, row - g.rows); offset <= std::min(row - 1, g.r - 1 - g.rows); ++offset)
    found = found || shows_window(t, m, g, offset, g.rows);
  ASSERT_TRUE(found) << "no window of the text area around the cursor is shown";
}

std::string random_text(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> kind(0, 9999);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string s;
  for (int n = length(rng); n > 0; --n) {
    // About 70 percent letters and nearly 30 percent arbitrary bytes. Byte 12 becomes L there, so
    // a form feed comes only from the last 2 of the 10000 values; frequent clears would keep the
    // screen nearly empty and leave little to scroll.
    int k = kind(rng);
    if (k < 7000) s += static_cast<char>(letter(rng));
    else if (int b = any_byte(rng); k < 9998) s += static_cast<char>(b == 12 ? 'L' : b);
    else s += '\x0c';  // a clear now and then
  }
  return s;
}

class RendererAgainstTerminal : public ::testing::TestWithParam<Geometry> {};

TEST_P(RendererAgainstTerminal, TerminalShowsTheModelAfterEveryRender) {
  const Geometry& g = GetParam();
  // The seed is fixed, so a failure comes back on the next run with the same texts and steps.
  std::mt19937 rng(20060922);
  ScreenModel model(g.w, g.r);
  ScreenRenderer renderer(g.w, g.r, g.columns, g.rows);
  MiniTerminal terminal(g.columns, g.rows);
  std::uniform_int_distribution<int> step(0, 9);
  for (int i = 0; i < 3000; ++i) {
    int s = step(rng);
    if (s < 5) model.put(random_text(rng));
    else if (s < 8) model.new_line();
    else if (s == 8) model.system_output("\r\nBericht\r\n");
    std::string out;
    // Rendering in about four of ten steps lets several texts, scrolls and clears pile up in one
    // frame. The last step always renders, so no change goes unchecked.
    if (step(rng) < 4 || i == 2999) {
      renderer.render(model, model.take_changes(), out);
      terminal.feed(out);
      expect_terminal_shows_model(terminal, model, g);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RendererAgainstTerminal,
                         ::testing::Values(Geometry{80, 25, 80, 25}, Geometry{40, 25, 40, 25}, Geometry{80, 50, 80, 50},
                                           Geometry{80, 43, 80, 43}, Geometry{80, 25, 100, 30},
                                           Geometry{80, 25, 60, 20}, Geometry{80, 25, 80, 24}),
                         [](const ::testing::TestParamInfo<Geometry>& p) {
                           // The name uses the terminal size alone. Names within a suite must
                           // differ, so a new Geometry needs a columns and rows pair not yet in
                           // the list.
                           return std::to_string(p.param.columns) + "x" + std::to_string(p.param.rows);
                         });

TEST(Renderer, EscapeSequenceInATextIsShownNotObeyed) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  MiniTerminal terminal(80, 25);
  // The literal is split before 31 because those digits would extend the hex escape. The text is
  // 13 bytes long and each byte takes one cell, the two ESC bytes and 9Bh included.
  model.put("\x1b[2J\x1b]0;x\x9b" "31m");
  std::string out;
  renderer.render(model, model.take_changes(), out);
  terminal.feed(out);
  std::string first;
  for (int c = 1; c <= 13; ++c) first += terminal.cell(1, c);
  EXPECT_EQ(first, "←[2J←]0;x¢31m");
}

TEST(Renderer, ScrollIsTheTerminalsOwnScrollNotARedraw) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  for (int i = 0; i < 30; ++i) {
    model.put("Zeile " + std::to_string(i) + std::string(60, '.'));
    model.new_line();
  }
  std::string out;
  renderer.render(model, model.take_changes(), out);
  model.put("neu");
  model.new_line();
  // Only the second frame is measured. The first has to draw the whole screen and would be far
  // over the limit.
  out.clear();
  renderer.render(model, model.take_changes(), out);
  EXPECT_NE(out.find("\x1b" "D"), std::string::npos);
  // Each older row has more than 60 characters, so redrawing even one of them would exceed the
  // limit.
  EXPECT_LT(out.size(), 40u) << "only the new row's cells are drawn";
}

TEST(Renderer, OnlyChangedCellsAreDrawn) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  std::string out;
  model.put("Anzahl Logs");
  renderer.render(model, model.take_changes(), out);
  out.clear();
  renderer.render(model, model.take_changes(), out);
  EXPECT_EQ(out, "");
  model.put(" 1");
  renderer.render(model, model.take_changes(), out);
  // "Anzahl Logs" ends in column 11. The new blank in column 12 equals what is already shown and
  // is skipped, so the output is one cursor position and the digit.
  EXPECT_EQ(out, "\x1b[1;13H1");
}

TEST(Renderer, BellSoundsOncePerFrame) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  MiniTerminal terminal(80, 25);
  // The model counts three bells, but they fall into one frame and the terminal gets a single one.
  model.put("\x07\x07\x07");
  std::string out;
  renderer.render(model, model.take_changes(), out);
  terminal.feed(out);
  EXPECT_EQ(terminal.bells, 1);
}

TEST(Renderer, CommandAfterwardsSetsRegionAgainAndHidesCursor) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  MiniTerminal terminal(80, 25);
  std::string out;
  renderer.render(model, model.take_changes(), out);
  out += renderer.show_cursor(model);
  terminal.feed(out);
  EXPECT_TRUE(terminal.cursor_visible);
  out.clear();
  renderer.after_command(out);
  // The model has not changed since the last frame, so whatever is sent here is due to
  // after_command() and not to new cells.
  renderer.render(model, model.take_changes(), out);
  terminal.feed(out);
  EXPECT_FALSE(terminal.cursor_visible);
  // The region ends at row 24, one short of the display, so that row 25 does not scroll.
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);
}

TEST(Renderer, HandBackResetsRegionAndShowsCursorAtConsoleCursor) {
  ScreenModel model(80, 25);
  ScreenRenderer renderer(80, 25, 80, 25);
  model.put("abc");
  std::string out;
  renderer.render(model, model.take_changes(), out);
  // The order matters: resetting the region homes the cursor, so the position must follow it.
  // "abc" leaves the console cursor in column 4.
  EXPECT_EQ(renderer.hand_back(model), "\x1b[r\x1b[1;4H\x1b[0m\x1b[?25h");
}

struct CursorCase {
  const char* name;
  Geometry g;
  Position model;
  // Differs from the model where the terminal lacks the place: column 81 becomes column 1 of the
  // next row at 80 columns, but stays 81 at 100. On 60 by 20, rows 5 to 24 are shown, so row 24 is
  // terminal row 20, and column 70 is held at 60.
  Position terminal;
};

class RendererCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(RendererCursor, ShowsConsoleCursorOnTheTerminal) {
  const CursorCase& c = GetParam();
  ScreenModel model(c.g.w, c.g.r);
  ScreenRenderer renderer(c.g.w, c.g.r, c.g.columns, c.g.rows);
  model.place_cursor(c.model.row, c.model.column);
  std::string out;
  renderer.render(model, model.take_changes(), out);
  EXPECT_EQ(renderer.terminal_cursor(model), c.terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererCursor,
    ::testing::Values(CursorCase{"InLine", {80, 25, 80, 25}, {3, 7}, {3, 7}},
                      CursorCase{"FullLineNextRow", {80, 25, 80, 25}, {3, 81}, {4, 1}},
                      CursorCase{"FullLastTextRowToRowR", {80, 25, 80, 25}, {24, 81}, {25, 1}},
                      CursorCase{"FullLineWiderTerminal", {80, 25, 100, 30}, {3, 81}, {3, 81}},
                      CursorCase{"SmallTerminalFollowsCursor", {80, 25, 60, 20}, {24, 70}, {20, 60}}),
    [](const ::testing::TestParamInfo<CursorCase>& p) { return std::string(p.param.name); });

TEST(Renderer, ReportedCursorBecomesConsoleCursor) {
  ScreenRenderer renderer(80, 25, 100, 30);
  EXPECT_EQ(renderer.model_cursor({10, 5}), (Position{10, 5}));
  EXPECT_EQ(renderer.model_cursor({25, 1}), (Position{25, 1}));
  // The terminal is larger than the display, so a reported position can lie outside it. It is
  // limited to row 25 and column 81, the same bounds place_cursor() keeps.
  EXPECT_EQ(renderer.model_cursor({28, 95}), (Position{25, 81}));
}

}  // namespace
