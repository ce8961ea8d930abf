// fuzz/reference_screen.h: the screen's byte rules, written the plainest
// way: a grid of W by R cells, one byte at a time, each scroll a shift of
// the rows. The fuzz targets hold the console's screen model against it.
//
// Rows 1 to R - 1 are the text area; row R is blanked by a clear and never
// written. The cursor is row 1..R - 1 (row R only after place_cursor, left
// by the next new line or character) and column 1..W + 1, where W + 1 means
// that the line is full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class ReferenceScreen {
 public:
  ReferenceScreen(int w, int r) : w_(w), r_(r), rows_(static_cast<std::size_t>(r), blank_row()) {}

  int width() const { return w_; }
  int rows() const { return r_; }
  int row() const { return row_; }
  int column() const { return column_; }
  // Row 1..R.
  const std::string& row_cells(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }

  std::uint64_t bells = 0;
  std::uint64_t scrolls = 0;  // since the last clear or take
  bool cleared = false;       // since the last take

  void put(std::string_view bytes) {
    for (char b : bytes) put_byte(static_cast<unsigned char>(b));
  }

  void put_byte(unsigned char b) {
    switch (b) {
      case 7:
        ++bells;
        return;
      case 9:
        // Blanks as characters until the column is one more than a multiple
        // of 8; at least one.
        do character(' ');
        while (column_ % 8 != 1);
        return;
      case 10:
      case 13:
        new_line();
        return;
      case 11:
        row_ = 1;
        column_ = 1;
        return;
      case 12:
        clear();
        return;
      case 28:  // right; past column W to the next row, but not below row R - 1
        if (column_ + 1 <= w_) {
          ++column_;
        } else if (row_ < r_ - 1) {
          ++row_;
          column_ = 1;
        } else {
          column_ = w_;
        }
        return;
      case 29:  // left; from column 1 to column W of the row above, not above row 1
        if (column_ > 1) {
          --column_;
        } else if (row_ > 1) {
          --row_;
          column_ = w_;
        }
        return;
      case 30:
        if (row_ > 1) --row_;
        return;
      case 31:
        if (row_ < r_ - 1) ++row_;
        return;
      default:
        character(static_cast<char>(b));
    }
  }

  void new_line() {
    column_ = 1;
    down();
  }

  void clear() {
    std::fill(rows_.begin(), rows_.end(), blank_row());
    row_ = 1;
    column_ = 1;
    cleared = true;
    scrolls = 0;
  }

  // CR to column 1, LF a row down, every other byte a character.
  void system_output(std::string_view bytes) {
    for (char b : bytes) {
      if (b == '\r') column_ = 1;
      else if (b == '\n') down();
      else character(b);
    }
  }

  void place_cursor(int row, int column) {
    row_ = std::clamp(row, 1, r_);
    column_ = std::clamp(column, 1, w_ + 1);
  }

 private:
  std::string blank_row() const { return std::string(static_cast<std::size_t>(w_), ' '); }

  void character(char b) {
    if (column_ == w_ + 1 || row_ == r_) new_line();
    rows_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = b;
    ++column_;
  }

  // A row down; on the last row of the text area (or on row R) the text
  // area scrolls and the cursor is on its last row.
  void down() {
    if (row_ < r_ - 1) {
      ++row_;
      return;
    }
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.begin() + (r_ - 1));
    rows_[static_cast<std::size_t>(r_ - 2)] = blank_row();
    row_ = r_ - 1;
    ++scrolls;
  }

  int w_;
  int r_;
  std::vector<std::string> rows_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace fuzz
