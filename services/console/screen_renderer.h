// services/console/screen_renderer.h: draws the in-memory display on a terminal
// with ECMA-48 control sequences.
//
// Pure: it appends bytes to a string and keeps what it believes the terminal
// shows; sending them is the caller's business, in order and completely.
//
// Every cell is drawn as the glyph of its code page 437 byte in the
// terminal's character set (UTF-8, or an 8-bit set with '?' for a glyph it
// lacks; messages/cp437.h), so no byte of a printed text reaches the
// terminal as a control byte. Only cells
// that differ from what the terminal shows are drawn. Scrolls of the text
// area become the terminal's own scroll of its scrolling region (rows 1 to
// R - 1), so text that a command wrote there moves along with the tool's.
// The colour of every cell (attribute 7) is drawn as the terminal's normal
// rendition.
//
// The terminal may differ from W x R. A larger one shows the display in its
// top-left corner. A smaller one shows the columns that fit and as many rows
// of the text area as it has, the view following the console's cursor;
// row R is then not shown (it is always blank).
#pragma once

#include <string>
#include <vector>

#include "messages/cp437.h"
#include "services/console/screen_model.h"

namespace services::screen {

struct Position {
  int row = 1;
  int column = 1;
  bool operator==(const Position&) const = default;
};

class ScreenRenderer {
 public:
  // The display is w x r; the terminal has terminal_columns x terminal_rows
  // and shows charset.
  ScreenRenderer(int w, int r, int terminal_columns, int terminal_rows,
                 messages::Charset charset = messages::Charset::utf8);

  // Appends the bytes that bring the terminal from what it shows to what the
  // model holds; changes are the model's since the last render.
  void render(const ScreenModel& model, const ScreenModel::Changes& changes, std::string& out);

  // What the terminal shows is unknown (lost output): the next render clears
  // it and draws every cell.
  void forget_terminal();
  // A command has run: rendition and scrolling region are set again by the
  // next render, and the cursor is hidden again.
  void after_command(std::string& out);

  // The terminal position at which the console's cursor is shown. A full
  // line (column W + 1) that the terminal has no column for shows as column
  // 1 of the next row.
  Position terminal_cursor(const ScreenModel& model) const;
  // The console's cursor for a position the terminal reported.
  Position model_cursor(Position terminal) const;

  // Bytes that show the cursor at the console's cursor.
  std::string show_cursor(const ScreenModel& model) const;
  // Bytes that hand the terminal back: scrolling region and rendition reset,
  // the cursor visible at the console's cursor.
  std::string hand_back(const ScreenModel& model) const;

  int visible_text_rows() const { return visible_rows_; }

 private:
  void clear_terminal(std::string& out);
  void scroll_up(int count, std::string& out);
  void draw_row(int terminal_row, std::string_view cells, std::string& out);
  int offset_for(const ScreenModel& model) const;

  int w_;
  int r_;
  messages::Charset charset_;
  int terminal_columns_;
  int terminal_rows_;
  int visible_rows_;     // text-area rows shown: min(R - 1, terminal rows)
  int visible_columns_;  // min(W, terminal columns)
  bool shows_last_row_;  // row R shown at terminal row R
  int offset_ = 0;       // terminal row t shows text-area row offset_ + t
  bool known_ = false;   // shown_ matches the terminal
  bool region_set_ = false;
  // What the terminal shows: visible text rows, then row R if shown.
  std::vector<std::string> shown_;
};

// "ESC [ row ; column H".
std::string move_to(Position p);

}  // namespace services::screen
