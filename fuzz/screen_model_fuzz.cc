// fuzz/screen_model_fuzz.cc: the screen route's in-memory display on any
// sequence of bytes, control codes, new lines, clears, system output and
// cursor placements, against the plain reference of reference_screen.h.
//
// The input: a width byte (40, 80 or 8 to 120), a rows byte (25, 43, 50 or
// 2 to 65), then operations, each an operation byte and its arguments:
//   0..2 put: a length byte, that many bytes (put in one call, where the
//        model writes runs of characters at once; the reference takes one
//        byte at a time);
//   3    put_byte of the next byte;   4 new_line;   5 clear;
//   6    system_output: a length byte and the bytes;
//   7    place_cursor at (next byte - 4, byte after - 4), so row R and
//        values outside are reached too;
// and with bit 3 of the operation byte set, take_changes afterwards.
// After every operation the model and the reference have the same cursor
// and the same cells, row R blank; the cursor stays in range; the taken
// changes are the bells, scrolls and clears that happened.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_screen.h"
#include "services/console/screen_model.h"

namespace {

using fuzz::ReferenceScreen;
using fuzz::require;
using services::screen::ScreenModel;

int width_of(std::uint8_t b) {
  if (b & 0x80) return 8 + (b & 0x7F) % 113;
  return (b & 1) ? 40 : 80;
}

int rows_of(std::uint8_t b) {
  if (b & 0x80) return 2 + (b & 0x3F);
  static constexpr int kRows[] = {25, 43, 50};
  return kRows[b % 3];
}

void check_same(const ScreenModel& model, const ReferenceScreen& reference) {
  const int w = model.width();
  const int r = model.rows();
  require(model.row() >= 1 && model.row() <= r, "cursor row within 1..R");
  require(model.column() >= 1 && model.column() <= w + 1, "cursor column within 1..W + 1");
  require(model.row() == reference.row() && model.column() == reference.column(), "the reference's cursor");
  for (int row = 1; row <= r; ++row)
    require(model.row_cells(row) == reference.row_cells(row), "the reference's cells");
  require(model.row_cells(r).find_first_not_of(' ') == std::string_view::npos, "row R stays blank");
}

void check_changes(ScreenModel& model, ReferenceScreen& reference) {
  ScreenModel::Changes changes = model.take_changes();
  require(changes.bells == reference.bells, "bells counted");
  require(changes.scrolls == reference.scrolls, "scrolls counted since the last clear");
  require(changes.cleared == reference.cleared, "a clear noted");
  reference.bells = 0;
  reference.scrolls = 0;
  reference.cleared = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int w = width_of(data[0]);
  const int r = rows_of(data[1]);
  ScreenModel model(w, r);
  ReferenceScreen reference(w, r);
  check_same(model, reference);
  std::size_t at = 2;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  auto bytes = [&]() {
    std::size_t length = std::min<std::size_t>(next(), size - at);
    std::string_view piece(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return piece;
  };
  while (at < size) {
    std::uint8_t operation = next();
    switch (operation & 7) {
      case 0:
      case 1:
      case 2: {
        std::string_view piece = bytes();
        model.put(piece);
        reference.put(piece);
        break;
      }
      case 3: {
        std::uint8_t b = next();
        model.put_byte(b);
        reference.put_byte(b);
        break;
      }
      case 4:
        model.new_line();
        reference.new_line();
        break;
      case 5:
        model.clear();
        reference.clear();
        break;
      case 6: {
        std::string_view piece = bytes();
        model.system_output(piece);
        reference.system_output(piece);
        break;
      }
      case 7: {
        int row = next() - 4;
        int column = next() - 4;
        model.place_cursor(row, column);
        reference.place_cursor(row, column);
        break;
      }
    }
    check_same(model, reference);
    if (operation & 8) check_changes(model, reference);
  }
  check_changes(model, reference);
  return 0;
}
