// services/console/screen_model.cc: the screen's byte rules on the in-memory display.

#include "services/console/screen_model.h"

#include <algorithm>
#include <cstring>

namespace services::screen {

bool is_screen_control(unsigned char byte) {
  switch (byte) {
    case 7: case 9: case 10: case 11: case 12: case 13:
    case 28: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

ScreenModel::ScreenModel(int w, int r)
    : w_(w),
      r_(r),
      text_(static_cast<std::size_t>(w) * static_cast<std::size_t>(r - 1), kBlank),
      last_row_(static_cast<std::size_t>(w), kBlank) {}

std::size_t ScreenModel::offset_of(int row) const {
  int physical = (top_ + row - 1) % (r_ - 1);
  return static_cast<std::size_t>(physical) * static_cast<std::size_t>(w_);
}

unsigned char* ScreenModel::text_row(int row) { return text_.data() + offset_of(row); }

std::string_view ScreenModel::row_cells(int row) const {
  const unsigned char* p = row >= r_ ? last_row_.data() : text_.data() + offset_of(row);
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(w_)};
}

void ScreenModel::put(std::string_view bytes) {
  std::size_t run = 0;  // start of the character bytes not yet written
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (!is_screen_control(b)) continue;
    write_run(bytes.substr(run, i - run));
    put_byte(b);
    run = i + 1;
  }
  write_run(bytes.substr(run));
}

// Character bytes only: as many as the row has room for at a time, the same
// as writing them one by one.
void ScreenModel::write_run(std::string_view run) {
  while (!run.empty()) {
    // A full line, or the reserved row R after a command: a new line first.
    if (column_ > w_ || row_ >= r_) new_line();
    std::size_t room = static_cast<std::size_t>(w_ - column_ + 1);
    std::size_t n = std::min(room, run.size());
    std::memcpy(text_row(row_) + column_ - 1, run.data(), n);
    column_ += static_cast<int>(n);
    run.remove_prefix(n);
  }
}

void ScreenModel::write_cell(unsigned char byte) {
  char c = static_cast<char>(byte);
  write_run(std::string_view(&c, 1));
}

void ScreenModel::put_byte(unsigned char byte) {
  switch (byte) {
    case 7:
      ++changes_.bells;
      break;
    case 9:
      tab();
      break;
    case 10:
    case 13:
      new_line();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      clear();
      break;
    case 28:
      cursor_right();
      break;
    case 29:
      cursor_left();
      break;
    case 30:
      if (row_ > 1) row_ = std::min(row_ - 1, r_ - 1);
      break;
    case 31:
      if (row_ < r_ - 1) ++row_;
      break;
    default:
      write_cell(byte);
      break;
  }
}

// Blanks as ordinary characters up to the next tab stop (9, 17, 25, ...),
// at least one.
void ScreenModel::tab() {
  do {
    write_cell(kBlank);
  } while ((column_ - 1) % 8 != 0);
}

void ScreenModel::cursor_right() {
  if (column_ < w_) {
    ++column_;
  } else if (row_ < r_ - 1) {
    ++row_;
    column_ = 1;
  } else {
    column_ = w_;
  }
}

void ScreenModel::cursor_left() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    row_ = std::min(row_ - 1, r_ - 1);
    column_ = w_;
  }
}

void ScreenModel::new_line() {
  column_ = 1;
  down_or_scroll();
}

void ScreenModel::down_or_scroll() {
  if (row_ >= r_ - 1) {
    scroll_text_area();
    row_ = r_ - 1;
  } else {
    ++row_;
  }
}

void ScreenModel::scroll_text_area() {
  // The old row 1 becomes the new row R - 1, blank.
  std::memset(text_row(1), kBlank, static_cast<std::size_t>(w_));
  top_ = (top_ + 1) % (r_ - 1);
  ++changes_.scrolls;
}

void ScreenModel::clear() {
  std::fill(text_.begin(), text_.end(), kBlank);
  std::fill(last_row_.begin(), last_row_.end(), kBlank);
  row_ = 1;
  column_ = 1;
  changes_.cleared = true;
  changes_.scrolls = 0;
}

void ScreenModel::system_output(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\r') {
      column_ = 1;
    } else if (c == '\n') {
      down_or_scroll();
    } else {
      write_cell(static_cast<unsigned char>(c));
    }
  }
}

void ScreenModel::place_cursor(int row, int column) {
  row_ = std::clamp(row, 1, r_);
  column_ = std::clamp(column, 1, w_ + 1);
}

ScreenModel::Changes ScreenModel::take_changes() {
  Changes taken = changes_;
  changes_ = Changes{};
  return taken;
}

}  // namespace services::screen
