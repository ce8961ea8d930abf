// fuzz/placement_fuzz.cc: the item placement rule on the stream route, for
// any sequence of print_text and print_line items.
//
// The input is the width selector and the items: each is a header byte (bit
// 0: print_line, bit 1: the item's bytes repeated up to 70000 bytes, so the
// route's buffer overflows and takes items larger than itself, bit 2: 200
// added to the length), a length byte, and that many input bytes: lengths
// from 0 to 455, around W and beyond 255.
// The items go into a StreamRoute writing to a memory file, placed as the
// console places them (services/console.cc); the written bytes must equal
// those of a model written here from the rules, one byte at a time: the
// placement rule on the 8-bit stream column, and the stream byte table (NUL
// dropped, CR and LF as CR LF, tab to the next stop, 11 and 12 to column 1).
// After every item the route's column must be the model's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "services/console.h"
#include "services/stream_route.h"

namespace {

using fuzz::require;
using services::console::StreamRoute;

constexpr std::size_t kLongItem = 70000;

// The stream route as the rules state it.
class StreamModel {
 public:
  explicit StreamModel(int w) : w_(w) {}

  int column() const { return column_; }
  const std::string& bytes() const { return out_; }

  void print(std::string_view item, bool line) {
    int k = (column_ + 255) % 256;  // columns used: c - 1 modulo 256
    bool fits = item.size() <= 255 && k <= w_ && static_cast<int>(item.size()) <= w_ - k;
    if (!fits && k != 0) line_end();
    for (char b : item) put(static_cast<unsigned char>(b));
    if (line) line_end();
  }

 private:
  void line_end() {
    out_ += "\r\n";
    column_ = 1;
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
    }
  }

  int w_;
  int column_ = 1;
  std::string out_;
};

// print_text and print_line as the console places them.
void place(StreamRoute& route, std::string_view item, bool line, int w) {
  if (services::console::needs_line_end_before(item.size(), route.column(), w)) route.line_end();
  route.put(item);
  if (line) route.line_end();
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
  const int w = (data[0] & 1) ? 40 : 80;
  file.set("");
  StreamModel model(w);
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
      if (header & 2) {
        long_item = repeated(item, kLongItem);
        item = long_item;
      }
      bool line = header & 1;
      place(route, item, line, w);
      model.print(item, line);
      require(route.column() == model.column(), "the route's column is the model's after every item");
    }
    route.flush();
  }
  require(file.contents() == model.bytes(), "the route writes the model's bytes");
  return 0;
}
