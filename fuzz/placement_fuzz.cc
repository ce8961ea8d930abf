// fuzz/placement_fuzz.cc: the item placement rule on both routes, for any
// sequence of print_text and print_line items.
//
// The input is the display's size (bit 0 of the first byte: W 40 or 80,
// bits 1 and 2: R 25, 43 or 50) and the items: each is a header byte (bit
// 0: print_line, bits 1 and 3 both: the item's bytes repeated up to 66000
// bytes, so the stream route's 64 KiB buffer overflows and takes an item
// larger than itself (for the first such item of an input, so that inputs
// stay quick), bit 2: 200 added to the length), a length byte, and that
// many input bytes: lengths from 0 to 455, around W and beyond 255.
//
// Every item is placed as the console places it (services/console/console.cc) on
// both routes: a StreamRoute writing to a memory file, and the screen
// route's ScreenModel. Checked:
// - stream route: the written bytes equal those of a model written here
//   from the rules, one byte at a time (the placement rule on the 8-bit
//   stream column; NUL dropped, CR and LF as CR LF, tab to the next stop,
//   11 and 12 to column 1), and after every item the route's column is the
//   model's;
// - screen route: after every item the model has the cursor and the cells
//   of the reference screen (reference_screen.h) placed by the rule with
//   the cursor column, the cursor on a row of the text area and in columns
//   1..W + 1, row R blank; an empty print_text changes nothing;
// - both: while no item holds a byte that the routes treat differently (0,
//   7, 9, 11, 12, 28 to 31) and no item is placed after a stream line longer
//   than W, the two routes make the same decisions, so the screen's text
//   area shows the last R - 1 rows of the stream's lines, each line wrapped
//   at W, with the cursor after the last byte written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_screen.h"
#include "services/console/console.h"
#include "services/console/screen_model.h"
#include "services/console/stream_route.h"

namespace {

using fuzz::ReferenceScreen;
using fuzz::require;
using services::console::StreamRoute;
using services::screen::ScreenModel;

constexpr std::size_t kLongItem = 66000;
constexpr std::uint8_t kLongItemBits = 0x0A;

// The rule itself: k = c - 1 modulo 256; the item fits when L <= 255,
// k <= W and L <= W - k; a line end first when it does not fit and k is
// not 0.
bool rule_wants_line_end(std::size_t length, int c, int w) {
  int k = ((c - 1) % 256 + 256) % 256;
  bool fits = length <= 255 && k <= w && static_cast<int>(length) <= w - k;
  return !fits && k != 0;
}

// The stream route as the rules state it.
class StreamModel {
 public:
  explicit StreamModel(int w) : w_(w) {}

  int column() const { return column_; }
  // Bytes since the last line end, not wrapped (ordinary bytes only count).
  std::size_t line_length() const { return line_length_; }
  const std::string& bytes() const { return out_; }

  void print(std::string_view item, bool line) {
    if (rule_wants_line_end(item.size(), column_, w_)) line_end();
    for (char b : item) put(static_cast<unsigned char>(b));
    if (line) line_end();
  }

 private:
  void line_end() {
    out_ += "\r\n";
    column_ = 1;
    line_length_ = 0;
  }

  void put(unsigned char b) {
    switch (b) {
      case 0:
        return;
      case 10:
      case 13:
        line_end();
        return;
      case 9:
        out_ += '\t';
        column_ = ((column_ + 8) / 8 * 8 + 1) % 256;
        return;
      case 11:
      case 12:
        out_ += static_cast<char>(b);
        column_ = 1;
        return;
      default:
        out_ += static_cast<char>(b);
        column_ = (column_ + 1) % 256;
        ++line_length_;
    }
  }

  int w_;
  int column_ = 1;
  std::size_t line_length_ = 0;
  std::string out_;
};

// print_text and print_line as the console places them.
void place(StreamRoute& route, std::string_view item, bool line, int w) {
  if (services::console::needs_line_end_before(item.size(), route.column(), w)) route.line_end();
  route.put(item);
  if (line) route.line_end();
}

void place_on_screen(ScreenModel& screen, std::string_view item, bool line, int w) {
  if (services::console::needs_line_end_before(item.size(), screen.column(), w)) screen.new_line();
  screen.put(item);
  if (line) screen.new_line();
}

void place_on_reference(ReferenceScreen& screen, std::string_view item, bool line, int w) {
  if (rule_wants_line_end(item.size(), screen.column(), w)) screen.new_line();
  screen.put(item);
  if (line) screen.new_line();
}

void check_screen(const ScreenModel& screen, const ReferenceScreen& reference) {
  const int w = screen.width();
  const int r = screen.rows();
  require(screen.row() >= 1 && screen.row() <= r - 1, "the cursor is on a row of the text area");
  require(screen.column() >= 1 && screen.column() <= w + 1, "the cursor column is 1..W + 1");
  require(screen.row() == reference.row() && screen.column() == reference.column(), "the reference's cursor");
  for (int row = 1; row <= r; ++row)
    require(screen.row_cells(row) == reference.row_cells(row), "the reference's cells");
  require(screen.row_cells(r).find_first_not_of(' ') == std::string_view::npos, "row R stays blank");
}

// Bytes that the two routes write differently.
bool routes_differ_on(std::string_view item) {
  for (char c : item) {
    auto b = static_cast<unsigned char>(c);
    if (b == 0 || b == 7 || b == 9 || b == 11 || b == 12 || (b >= 28 && b <= 31)) return true;
  }
  return false;
}

// The screen the stream's bytes make: every line (between CR LF) takes
// max(1, ceil(n / W)) rows, W bytes each; the text area shows the last
// R - 1 of them, the cursor after the last byte.
void check_screen_shows_stream(const ScreenModel& screen, std::string_view stream) {
  const auto w = static_cast<std::size_t>(screen.width());
  const auto text_rows = static_cast<std::size_t>(screen.rows() - 1);
  std::vector<std::string_view> rows;
  std::size_t last_length = 0;
  for (std::size_t start = 0;;) {
    std::size_t end = stream.find("\r\n", start);
    std::string_view line = stream.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.empty()) rows.push_back(line);
    for (std::size_t at = 0; at < line.size(); at += w) rows.push_back(line.substr(at, w));
    if (end == std::string_view::npos) {
      last_length = line.size();
      break;
    }
    start = end + 2;
  }
  std::size_t first = rows.size() > text_rows ? rows.size() - text_rows : 0;
  for (std::size_t row = 1; row <= text_rows; ++row) {
    std::string expected(w, ' ');
    if (first + row - 1 < rows.size()) expected.replace(0, rows[first + row - 1].size(), rows[first + row - 1]);
    require(screen.row_cells(static_cast<int>(row)) == expected, "the screen shows the stream's lines");
  }
  std::size_t cursor_row = rows.size() - first;
  std::size_t cursor_column = last_length == 0 ? 1 : (last_length - 1) % w + 2;
  require(static_cast<std::size_t>(screen.row()) == cursor_row, "the cursor is on the stream's last line");
  require(static_cast<std::size_t>(screen.column()) == cursor_column, "the cursor is after the stream's last byte");
}

std::string repeated(std::string_view piece, std::size_t length) {
  std::string out;
  if (piece.empty()) return out;
  while (out.size() < length) out.append(piece);
  out.resize(length);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  if (size == 0) return 0;
  static constexpr int kRows[] = {25, 43, 50, 25};
  const int w = (data[0] & 1) ? 40 : 80;
  const int r = kRows[(data[0] >> 1) & 3];
  file.set("");
  StreamModel model(w);
  ScreenModel screen(w, r);
  ReferenceScreen reference(w, r);
  bool routes_agree = true;
  bool long_item_made = false;
  {
    StreamRoute route(file.fd());
    std::size_t at = 1;
    while (at + 2 <= size) {
      std::uint8_t header = data[at];
      std::size_t length = std::size_t{data[at + 1]} + ((header & 4) ? 200 : 0);
      at += 2;
      std::string_view item(reinterpret_cast<const char*>(data + at), std::min(length, size - at));
      at += item.size();
      std::string long_item;
      if ((header & kLongItemBits) == kLongItemBits && !long_item_made) {
        long_item_made = true;
        long_item = repeated(item, kLongItem);
        item = long_item;
      }
      bool line = header & 1;
      if (model.line_length() > static_cast<std::size_t>(w) || routes_differ_on(item)) routes_agree = false;

      int row_before = screen.row();
      int column_before = screen.column();
      place(route, item, line, w);
      model.print(item, line);
      require(route.column() == model.column(), "the route's column is the model's after every item");
      place_on_screen(screen, item, line, w);
      place_on_reference(reference, item, line, w);
      check_screen(screen, reference);
      if (item.empty() && !line)
        require(screen.row() == row_before && screen.column() == column_before, "an empty print_text changes nothing");
    }
    route.flush();
  }
  const std::string written = file.contents();
  require(written == model.bytes(), "the route writes the model's bytes");
  if (routes_agree) check_screen_shows_stream(screen, written);
  return 0;
}
