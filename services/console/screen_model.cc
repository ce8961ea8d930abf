// services/console/screen_model.cc: the screen's byte rules on the in-memory display.

#include "services/console/screen_model.h"

#include <algorithm>
#include <cstring>

#include "services/console/byte_scan.h"

namespace services::screen {

namespace {

// Bit b set for each control code b: 7, 9 to 13, 28 to 31.
constexpr std::uint32_t kControlCodes = 0xF0003E80u;

// Index of the first control code of bytes at or after from, or its size
// (every control code is below 32).
std::size_t next_control(std::string_view bytes, std::size_t from) {
  return console::first_in_set<32>(bytes, from, [](unsigned char b) { return is_screen_control(b); });
}

}  // namespace

bool is_screen_control(unsigned char byte) { return byte < 32 && ((kControlCodes >> byte) & 1u) != 0; }

ScreenModel::ScreenModel(int w, int r)
    : w_(w),
      r_(r),
      text_(static_cast<std::size_t>(w) * static_cast<std::size_t>(r - 1), kBlank),
      last_row_(static_cast<std::size_t>(w), kBlank) {}

std::string_view ScreenModel::row_cells(int row) const {
  const unsigned char* p = row >= r_ ? last_row_.data() : text_.data() + offset_of(row);
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(w_)};
}

void ScreenModel::put_any(std::string_view bytes) {
  std::size_t run = 0;  // start of the character bytes not yet written
  for (std::size_t i = next_control(bytes, 0); i < bytes.size(); i = next_control(bytes, i + 1)) {
    write_run(bytes.substr(run, i - run));
    put_byte(static_cast<unsigned char>(bytes[i]));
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
