// platform/windows/console_screen_windows.cc: see console_screen.h.

#include "platform/windows/console_screen.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace platform::win32 {
namespace {

// Keeps one model of the console window for the whole process (cursor, scrolling region, colours,
// unfinished input) and turns a byte stream into console API calls against it. draw_on_console
// refreshes the geometry through learn_window, then walks the bytes: glyphs gather in a Run, which
// is flushed before a control moves the cursor, scrolls or clears, so cells land before the screen
// changes under them. A cursor position request appends to reply, which read_reply hands out
// later. The helpers take no lock themselves and rely on draw_on_console holding screen_lock.
struct Screen {
  HANDLE h = nullptr;
  SHORT left = 0, top = 0, width = 80, height = 25;  // the window in the buffer
  // After a glyph in the last cell column stands at width + 1 (81 of 80); the wrap waits for the
  // next glyph.
  int row = 1, column = 1;                            // 1-based, in the window
  int region_top = 1, region_bottom = 25;
  WORD normal = 0x07;  // the buffer's colours when first drawn on
  WORD attributes = 0x07;
  bool known = false;
  std::string pending;  // an escape sequence or UTF-8 character cut by the end of a write
  std::string reply;
};

std::mutex screen_lock;

Screen& screen() {
  static Screen* s = new Screen;
  return *s;
}

// Runs at every draw, so a moved or resized window is noticed. Cursor and colours are taken from
// the console only for a new handle; after that the model decides them. A failed query changes
// nothing.
void learn_window(Screen& s, HANDLE h) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(h, &info)) return;
  bool first = !s.known || s.h != h;
  s.h = h;
  s.left = info.srWindow.Left;
  s.top = info.srWindow.Top;
  SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  if (first) {
    s.normal = s.attributes = info.wAttributes;
    // With the window's top at buffer row 100, a cursor at Y 104 becomes row 5; one outside the
    // window is clamped to its edge.
    s.row = std::clamp(info.dwCursorPosition.Y - s.top + 1, 1, static_cast<int>(height));
    s.column = std::clamp(info.dwCursorPosition.X - s.left + 1, 1, static_cast<int>(width));
    s.region_top = 1;
    s.region_bottom = height;
  } else if (height != s.height && s.region_bottom == s.height) {
    // A region that ended at the old last row follows the new height (25 to 30); one that ended
    // higher keeps its bottom.
    s.region_bottom = height;
  }
  s.width = width;
  s.height = height;
  s.known = true;
}

COORD at(const Screen& s, int row, int column) {
  return {static_cast<SHORT>(s.left + column - 1), static_cast<SHORT>(s.top + row - 1)};
}

void fill_rows(Screen& s, int first, int last) {
  if (last < first) return;
  DWORD cells = static_cast<DWORD>(s.width) * static_cast<DWORD>(last - first + 1);
  DWORD done = 0;
  (void)::FillConsoleOutputCharacterW(s.h, L' ', cells, at(s, first, 1), &done);
  (void)::FillConsoleOutputAttribute(s.h, s.attributes, cells, at(s, first, 1), &done);
}

// Up one row within the scrolling region, a blank row at its bottom: the
// rows below the region's top moved onto it (no clipping rectangle: Wine
// moves nothing when the destination's origin lies outside the clip).
void scroll_region_up(Screen& s) {
  if (s.region_bottom > s.region_top) {
    // region_top is 1-based, so adding it to top unreduced gives the row below the region's top:
    // region 2 to 24 with top 0 moves buffer rows 2 to 23 up to row 1.
    SMALL_RECT below_top{s.left, static_cast<SHORT>(s.top + s.region_top), static_cast<SHORT>(s.left + s.width - 1),
                         static_cast<SHORT>(s.top + s.region_bottom - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = s.attributes;
    (void)::ScrollConsoleScreenBufferW(s.h, &below_top, nullptr, at(s, s.region_top, 1), &blank);
  }
  // Also the whole scroll of a one-row region, where nothing is moved.
  fill_rows(s, s.region_bottom, s.region_bottom);
}

// The column stays. Below the region, a cursor on the window's last row stays there without
// scrolling.
void line_feed(Screen& s) {
  if (s.row == s.region_bottom) scroll_region_up(s);
  else if (s.row < s.height) ++s.row;
}

// Cells written in one call, on one row from one column on.
struct Run {
  std::vector<CHAR_INFO> cells;
  int row = 1, column = 1;
};

// A run never crosses the right edge, because put_cell flushes before it wraps; 80 cells from
// column 1 cover X 0 to 79 when left is 0.
void flush(Screen& s, Run& run) {
  if (run.cells.empty()) return;
  COORD size{static_cast<SHORT>(run.cells.size()), 1};
  COORD origin{0, 0};
  COORD where = at(s, run.row, run.column);
  SMALL_RECT area{where.X, where.Y, static_cast<SHORT>(where.X + size.X - 1), where.Y};
  (void)::WriteConsoleOutputW(s.h, run.cells.data(), size, origin, &area);
  run.cells.clear();
}

void put_cell(Screen& s, Run& run, wchar_t glyph) {
  if (s.column > s.width) {  // the terminal's own wrap at the right edge
    flush(s, run);
    s.column = 1;
    line_feed(s);
  }
  if (run.cells.empty()) {
    run.row = s.row;
    run.column = s.column;
  }
  CHAR_INFO cell{};
  cell.Char.UnicodeChar = glyph;
  cell.Attributes = s.attributes;
  run.cells.push_back(cell);
  ++s.column;
}

void set_cursor_visible(Screen& s, bool visible) {
  CONSOLE_CURSOR_INFO info{};
  if (!::GetConsoleCursorInfo(s.h, &info)) return;
  info.bVisible = visible ? TRUE : FALSE;
  (void)::SetConsoleCursorInfo(s.h, &info);
}

// Never returns an empty list, so n[0] can be read unchecked: "" gives {0}, "12;5" gives {12, 5},
// and "?25" gives {25} as the question mark is skipped.
std::vector<int> numbers_of(const std::string& params) {
  std::vector<int> n{0};
  for (char c : params) {
    if (c == ';') n.push_back(0);
    else if (c >= '0' && c <= '9') n.back() = n.back() * 10 + (c - '0');
  }
  return n;
}

void control_sequence(Screen& s, const std::string& params, char final) {
  std::vector<int> n = numbers_of(params);
  // A missing or zero parameter takes the fallback, so ESC[H goes to 1,1 and ESC[r restores the
  // full window.
  auto arg = [&](std::size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
  bool private_mode = !params.empty() && params.front() == '?';
  switch (final) {
    case 'H':
      s.row = std::clamp(arg(0, 1), 1, static_cast<int>(s.height));
      s.column = std::clamp(arg(1, 1), 1, static_cast<int>(s.width));
      break;
    case 'J':
      if (n[0] == 2) fill_rows(s, 1, s.height);
      break;
    case 'm':
      s.attributes = s.normal;
      break;
    case 'r':
      s.region_top = std::clamp(arg(0, 1), 1, static_cast<int>(s.height));
      // The lower bound is the new top, so the region holds at least one row.
      s.region_bottom = std::clamp(arg(1, s.height), s.region_top, static_cast<int>(s.height));
      s.row = 1;
      s.column = 1;
      break;
    case 'l':
    case 'h':
      if (private_mode && n[0] == 25) set_cursor_visible(s, final == 'h');
      break;
    case 'n':
      if (n[0] == 6) s.reply += "\x1b[" + std::to_string(s.row) + ";" + std::to_string(s.column) + "R";
      break;
    default:
      break;
  }
}

// The length of the complete UTF-8 character at p (1 to 3 bytes: every
// glyph is in the Basic Multilingual Plane), 0 when it is cut off.
std::size_t utf8_length(const std::string& b, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(b[i]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return i + n <= b.size() ? n : 0;
}

// The lead byte loses its length bits, then each further byte adds six: E2 96 88 gives 2, 0x96,
// 0x2588. Values beyond one UTF-16 unit become a question mark.
wchar_t utf8_value(const std::string& b, std::size_t i, std::size_t n) {
  unsigned v = static_cast<unsigned char>(b[i]);
  if (n == 2) v &= 0x1F;
  if (n == 3) v &= 0x0F;
  if (n == 4) v &= 0x07;
  for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(b[i + k]) & 0x3F);
  return v > 0xFFFF ? L'?' : static_cast<wchar_t>(v);
}

}  // namespace

bool is_screen_buffer(HANDLE h) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(h, &info) != 0;
}

Error draw_on_console(HANDLE h, const char* bytes, std::size_t size) {
  std::lock_guard<std::mutex> hold(screen_lock);
  Screen& s = screen();
  learn_window(s, h);
  if (!s.known) return last_error();
  std::string b = s.pending + std::string(bytes, size);
  s.pending.clear();
  Run run;
  std::size_t i = 0;
  while (i < b.size()) {
    char c = b[i];
    if (c == '\x1b') {
      if (i + 1 >= b.size()) break;
      if (b[i + 1] == 'D') {
        flush(s, run);
        line_feed(s);
        i += 2;
        continue;
      }
      if (b[i + 1] != '[') {
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';' || b[j] == '?')) ++j;
      if (j >= b.size()) break;
      flush(s, run);
      control_sequence(s, b.substr(i + 2, j - i - 2), b[j]);
      i = j + 1;
      continue;
    }
    if (c == '\r') {
      flush(s, run);
      s.column = 1;
      ++i;
      continue;
    }
    if (c == '\n') {
      flush(s, run);
      line_feed(s);
      ++i;
      continue;
    }
    if (c == '\a') {
      flush(s, run);
      (void)::MessageBeep(0xFFFFFFFFu);
      ++i;
      continue;
    }
    std::size_t n = utf8_length(b, i);
    if (n == 0) break;
    put_cell(s, run, utf8_value(b, i, n));
    i += n;
  }
  flush(s, run);
  s.pending = b.substr(i);
  COORD cursor = at(s, s.row, std::min(s.column, static_cast<int>(s.width)));
  (void)::SetConsoleCursorPosition(h, cursor);
  return {};
}

bool reply_pending() {
  std::lock_guard<std::mutex> hold(screen_lock);
  return !screen().reply.empty();
}

// Hands out at most size bytes and keeps the rest for the next call; 0 when no reply waits.
std::size_t read_reply(char* buffer, std::size_t size) {
  std::lock_guard<std::mutex> hold(screen_lock);
  std::string& r = screen().reply;
  std::size_t n = std::min(size, r.size());
  std::copy_n(r.begin(), n, buffer);
  r.erase(0, n);
  return n;
}

}  // namespace platform::win32
