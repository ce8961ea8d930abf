// services/stream_route.cc: the stream route's byte table and buffer.

#include "services/stream_route.h"

#include "platform/terminal.h"
#include "services/display.h"

namespace services::console {
namespace {

// Turns output text into bytes for one descriptor, gathering them in a buffer and tracking the
// column as it goes. put translates control bytes and, like line_end, sends its pieces through
// append, which flushes when the next piece would not fit. system_output, give_to_command and
// hand_back flush first, so that buffered bytes come out ahead of what follows; the destructor
// flushes what is left.
constexpr std::size_t kBufferSize = 64 * 1024;

// Column after a tab at column c: (c + 8) rounded down to a multiple of 8,
// plus 1, in the 8-bit count.
unsigned char column_after_tab(unsigned char c) {
  // From column 1, 9 / 8 gives 1 and the result is 9; from column 250, 258 / 8 gives 32, and 257
  // narrows to 1.
  return static_cast<unsigned char>(((c + 8) / 8) * 8 + 1);
}

}  // namespace

StreamRoute::StreamRoute(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }

StreamRoute::~StreamRoute() { flush(); }

void StreamRoute::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) flush();
  // A piece this large skips the buffer; the flush above has already written anything waiting, so
  // the order holds.
  if (bytes.size() >= kBufferSize) {
    (void)platform::write_fully(fd_, bytes.data(), bytes.size());
    return;
  }
  buffer_.append(bytes);
}

void StreamRoute::put(std::string_view bytes) {
  std::size_t run = 0;  // start of the ordinary bytes not yet appended
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b >= 32 || (b != 0 && b != 9 && b != 10 && b != 11 && b != 12 && b != 13)) {
      ++column_;  // wraps after 255
      continue;
    }
    append(bytes.substr(run, i - run));
    // The next run starts past the control byte, which the switch replaces, copies or, for 0,
    // drops.
    run = i + 1;
    switch (b) {
      case 0:
        break;
      case 9:
        append("\t");
        column_ = column_after_tab(column_);
        break;
      case 10:
      case 13:
        append("\r\n");
        column_ = 1;
        break;
      default:  // 11, 12
        append(bytes.substr(i, 1));
        column_ = 1;
        break;
    }
  }
  append(bytes.substr(run));
}

void StreamRoute::line_end() {
  append("\r\n");
  column_ = 1;
}

void StreamRoute::system_output(std::string_view bytes) {
  flush();
  (void)platform::write_fully(fd_, bytes.data(), bytes.size());
}

void StreamRoute::clear_screen() { display::clear(); }

void StreamRoute::flush() {
  if (buffer_.empty()) return;
  (void)platform::write_fully(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

void StreamRoute::hand_back() {
  flush();
  display::hand_back();
}

void StreamRoute::give_to_command() { flush(); }

bool StreamRoute::take_back_from_command() { return false; }

}  // namespace services::console
