// services/console/screen_model.h: the text display of the screen route, kept in
// memory: W columns by R rows of character cells and the console's cursor.
//
// Pure: no terminal is touched. The text area is rows 1 to R - 1; every
// printed byte, new line and scroll stays in it, and row R is only ever
// blanked. Every cell has the one colour of the console (attribute 7, light
// grey on black), so a cell holds just its code page 437 byte.
//
// The cursor is row 1..R - 1 and column 1..W + 1; column W + 1 means the
// line is full and the next character that takes a cell goes to column 1 of
// the next row. Row R is reachable only through place_cursor (a command left
// the terminal's cursor there) and is left again by the next new line or
// character, so nothing is ever written on it.
//
// The model counts what a renderer needs to redraw cheaply: scrolls of the
// text area, clears and bells since the renderer last took the changes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace services::screen {

inline constexpr unsigned char kBlank = ' ';

class ScreenModel {
 public:
  // w: 40 or 80; r: 25, 43 or 50 (any w >= 8 and r >= 2 work; below 8
  // columns a tab would never reach its stop).
  ScreenModel(int w, int r);

  int width() const { return w_; }
  int rows() const { return r_; }
  int row() const { return row_; }
  int column() const { return column_; }

  // The W cells of row (1..R).
  std::string_view row_cells(int row) const;
  unsigned char cell(int row, int column) const {
    return static_cast<unsigned char>(row_cells(row)[static_cast<std::size_t>(column - 1)]);
  }

  // The bytes of one item, one after another by the screen's byte rules:
  // control codes 7, 9, 10, 11, 12, 13 and 28 to 31 act, every other byte is
  // written as a character cell. Most items are character bytes that fit on
  // the cursor's row: one copy, in line.
  void put(std::string_view bytes) {
    if (fits_on_row(bytes)) {
      std::memcpy(text_row(row_) + column_ - 1, bytes.data(), bytes.size());
      column_ += static_cast<int>(bytes.size());
      return;
    }
    put_any(bytes);
  }
  void put_byte(unsigned char byte);
  // Code 13: column 1 of the next row; on row R - 1 the text area scrolls.
  void new_line() {
    column_ = 1;
    down_or_scroll();
  }
  // The text area and row R blanked, the cursor at row 1, column 1.
  void clear();
  // The system's console output (the report, the break message, the key
  // prompt): every byte a character cell except CR (column 1) and LF (next
  // row, scrolling the text area on row R - 1, never reaching row R).
  void system_output(std::string_view bytes);
  // The cursor where a command left it: row 1..R, column 1..W + 1 (values
  // outside are clamped).
  void place_cursor(int row, int column);

  struct Changes {
    bool cleared = false;    // a clear since the last take; scrolls counts those after it
    std::uint64_t scrolls = 0;
    std::uint64_t bells = 0;
  };
  // What happened since the last call, and a fresh count from now on.
  Changes take_changes();

 private:
  std::size_t offset_of(int row) const {
    // top_ and row - 1 are both below R - 1: one wrap at most.
    int physical = top_ + row - 1;
    if (physical >= r_ - 1) physical -= r_ - 1;
    return static_cast<std::size_t>(physical) * static_cast<std::size_t>(w_);
  }
  unsigned char* text_row(int row) { return text_.data() + offset_of(row); }
  // Whether bytes are all character bytes (none below 32, where the control
  // codes lie) and take cells of the cursor's row in the text area, from
  // the cursor on.
  bool fits_on_row(std::string_view bytes) const {
    std::size_t n = bytes.size();
    if (row_ >= r_ || n > static_cast<std::size_t>(w_ - column_ + 1)) return false;
    const char* p = bytes.data();
    if (n < 8) {
      bool low = false;
      for (std::size_t i = 0; i < n; ++i) low |= static_cast<unsigned char>(p[i]) < 32;
      return !low;
    }
    // Eight bytes at a time, the last word overlapping the one before.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    std::uint64_t word;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, p + i, sizeof word);
      low |= (word - 32 * kOnes) & ~word & kHighs;
    }
    std::memcpy(&word, p + n - 8, sizeof word);
    low |= (word - 32 * kOnes) & ~word & kHighs;
    return low == 0;
  }
  void put_any(std::string_view bytes);
  void write_cell(unsigned char byte);
  void write_run(std::string_view run);
  void down_or_scroll() {
    if (row_ < r_ - 1) {
      ++row_;
      return;
    }
    scroll_text_area();
    row_ = r_ - 1;
  }
  // The old row 1 becomes the new row R - 1, blank; the usual 80 columns in
  // one fill of fixed size.
  void scroll_text_area() {
    unsigned char* old_first = text_row(1);
    if (w_ == 80) std::memset(old_first, kBlank, 80);
    else std::memset(old_first, kBlank, static_cast<std::size_t>(w_));
    if (++top_ == r_ - 1) top_ = 0;
    ++changes_.scrolls;
  }
  void tab();
  void cursor_right();
  void cursor_left();

  int w_;
  int r_;
  int row_ = 1;
  int column_ = 1;
  // Rows 1..R-1 as a ring: logical row 1 is physical row top_. Row R apart.
  std::vector<unsigned char> text_;
  std::vector<unsigned char> last_row_;
  int top_ = 0;
  Changes changes_;
};

// Whether byte is one of the screen's control codes.
bool is_screen_control(unsigned char byte);

}  // namespace services::screen
