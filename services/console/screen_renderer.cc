// services/console/screen_renderer.cc: the in-memory display drawn with ECMA-48.

#include "services/console/screen_renderer.h"

#include <algorithm>

#include "messages/cp437.h"

namespace services::screen {
namespace {

// Turns the model's cells into escape sequences by comparing them with shown_, the copy of what
// the terminal holds. render clears when that copy is unknown or the model was cleared, sets the
// scrolling region, turns scrolls and view movement into terminal scrolling, and draws the
// differences that remain. The cursor methods use the offset_ stored by the last render, so they
// belong after it.
constexpr std::string_view kNormalRendition = "\x1b[0m";
constexpr std::string_view kClearAll = "\x1b[H\x1b[2J";
constexpr std::string_view kResetRegion = "\x1b[r";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kIndex = "\x1b" "D";  // down one row; scrolls at the bottom margin

}  // namespace

std::string move_to(Position p) {
  return "\x1b[" + std::to_string(p.row) + ";" + std::to_string(p.column) + "H";
}

ScreenRenderer::ScreenRenderer(int w, int r, int terminal_columns, int terminal_rows, messages::Charset charset)
    : w_(w),
      r_(r),
      charset_(charset),
      terminal_columns_(std::max(terminal_columns, 1)),
      terminal_rows_(std::max(terminal_rows, 1)),
      visible_rows_(std::min(r - 1, terminal_rows_)),
      visible_columns_(std::min(w, terminal_columns_)),
      shows_last_row_(terminal_rows_ >= r) {
  shown_.assign(static_cast<std::size_t>(visible_rows_ + (shows_last_row_ ? 1 : 0)),
                std::string(static_cast<std::size_t>(visible_columns_), static_cast<char>(kBlank)));
}

void ScreenRenderer::forget_terminal() { known_ = false; }

void ScreenRenderer::after_command(std::string& out) {
  // known_ keeps its value: shown_ still serves for comparison, and the command's text is not
  // cleared away.
  region_set_ = false;
  out += kHideCursor;
}

void ScreenRenderer::clear_terminal(std::string& out) {
  // Rendition goes first, since many terminals erase with the current background colour.
  out += kNormalRendition;
  out += kResetRegion;
  out += kClearAll;
  for (std::string& row : shown_) std::fill(row.begin(), row.end(), static_cast<char>(kBlank));
  known_ = true;
  region_set_ = false;
}

// The view of a terminal with fewer rows than the text area follows the
// cursor; otherwise the whole text area is in view.
int ScreenRenderer::offset_for(const ScreenModel& model) const {
  if (visible_rows_ >= r_ - 1) return 0;
  int row = std::min(model.row(), r_ - 1);
  int offset = offset_;
  // With 10 visible rows and offset 0, cursor row 13 gives offset 3, showing rows 4 to 13; going
  // back to row 2 then gives offset 1.
  if (row > offset + visible_rows_) offset = row - visible_rows_;
  if (row <= offset) offset = row - 1;
  return offset;
}

void ScreenRenderer::scroll_up(int count, std::string& out) {
  count = std::min(count, visible_rows_);
  // Index scrolls only at the bottom margin, so the cursor must stand on the region's last row.
  out += move_to({visible_rows_, 1});
  for (int i = 0; i < count; ++i) out += kIndex;
  auto text_end = shown_.begin() + visible_rows_;
  // shown_ moves as the terminal does: for count 2 its third row becomes the first and the last
  // two turn blank. Row R stays out of the rotation.
  std::rotate(shown_.begin(), shown_.begin() + count, text_end);
  for (auto row = text_end - count; row != text_end; ++row) std::fill(row->begin(), row->end(), static_cast<char>(kBlank));
}

// Draws the cells of one row that differ from what the terminal shows, each
// run of them after its own cursor placement: a cell the tool did not change
// is never drawn again, so what a command wrote there stays.
void ScreenRenderer::draw_row(int terminal_row, std::string_view cells, std::string& out) {
  std::string& shown = shown_[static_cast<std::size_t>(terminal_row - 1)];
  std::size_t n = static_cast<std::size_t>(visible_columns_);
  std::size_t i = 0;
  while (i < n) {
    if (cells[i] == shown[i]) {
      ++i;
      continue;
    }
    out += move_to({terminal_row, static_cast<int>(i) + 1});
    // Each glyph moves the terminal's cursor on by one, so three adjoining changed cells need a
    // single placement.
    for (; i < n && cells[i] != shown[i]; ++i) {
      out += messages::glyph_in(static_cast<unsigned char>(cells[i]), charset_);
      shown[i] = cells[i];
    }
  }
}

void ScreenRenderer::render(const ScreenModel& model, const ScreenModel::Changes& changes, std::string& out) {
  bool cleared_now = !known_ || changes.cleared;
  if (cleared_now) {
    clear_terminal(out);
    offset_ = 0;
  }
  if (!region_set_) {
    out += kNormalRendition;
    out += "\x1b[1;" + std::to_string(visible_rows_) + "r";
    region_set_ = true;
  }
  int offset = offset_for(model);
  // After a clear both sides are blank, and scrolling would change nothing.
  if (!cleared_now) {
    std::uint64_t up = changes.scrolls + static_cast<std::uint64_t>(std::max(offset - offset_, 0));
    // A view moving back cancels scrolls: 3 scrolls with the offset going from 5 to 3 leave 1. The
    // min stops the unsigned count at 0, and draw_row then repaints the rows.
    if (offset < offset_) up -= std::min<std::uint64_t>(up, static_cast<std::uint64_t>(offset_ - offset));
    if (up > 0) scroll_up(static_cast<int>(std::min<std::uint64_t>(up, static_cast<std::uint64_t>(visible_rows_))), out);
  }
  offset_ = offset;
  for (int t = 1; t <= visible_rows_; ++t) draw_row(t, model.row_cells(offset_ + t), out);
  if (shows_last_row_) draw_row(r_, model.row_cells(r_), out);
  if (changes.bells > 0) out += '\a';
}

Position ScreenRenderer::terminal_cursor(const ScreenModel& model) const {
  int row = model.row();
  int column = model.column();
  // On 80 terminal columns, row 5 column 81 becomes row 6 column 1; on 100 columns it stays at
  // column 81.
  if (column > w_ && terminal_columns_ <= w_) {
    ++row;
    column = 1;
  }
  column = std::min(column, terminal_columns_);
  if (row >= r_) return {shows_last_row_ ? r_ : visible_rows_, column};
  return {std::clamp(row - offset_, 1, visible_rows_), column};
}

Position ScreenRenderer::model_cursor(Position terminal) const {
  // Without row R the view's offset is added: at offset 3, terminal row 4 is text row 7.
  int row = shows_last_row_ ? std::clamp(terminal.row, 1, r_)
                            : offset_ + std::clamp(terminal.row, 1, visible_rows_);
  return {row, std::clamp(terminal.column, 1, w_ + 1)};
}

std::string ScreenRenderer::show_cursor(const ScreenModel& model) const {
  return move_to(terminal_cursor(model)) + std::string(kShowCursor);
}

std::string ScreenRenderer::hand_back(const ScreenModel& model) const {
  // Resetting the region homes the cursor, so the placement has to follow it.
  return std::string(kResetRegion) + move_to(terminal_cursor(model)) + std::string(kNormalRendition) +
         std::string(kShowCursor);
}

}  // namespace services::screen
