// services/console/stream_route.h: the console's stream route.
//
// Every byte goes to one descriptor (standard output), buffered, by the byte
// table: NUL dropped, CR and LF as CR LF, a tab to the next stop, 11 and 12
// back to column 1. The stream column is an 8-bit count: after 255 it wraps
// to 0. Write failures are ignored: a redirected standard output is not
// checked. So into a regular file a full buffer is written by a thread of
// its own while the route fills the other (started with the first full
// buffer): whatever the write gives, the route goes on as it would have;
// every flush (the ending's messages, a command's output, the hand-back)
// waits until all bytes before it are written, so they keep their order.
//
// Into a file or a pipe the bytes go as they are. On a terminal that cannot
// show the screen (its type knows no control sequences) the route writes
// the same lines in glyphs: every byte that would go as it is goes as its
// code page 437 glyph in the terminal's character set, 11 and 12 as a line
// end, so nothing but the route's own line ends and tabs acts as a control.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "messages/cp437.h"
#include "services/console/console_route.h"

namespace services {
class BlockWriter;
}

namespace services::console {

class StreamRoute final : public ConsoleRoute {
 public:
  explicit StreamRoute(int fd);
  // The same, writing glyphs of charset (the route for a plain terminal).
  StreamRoute(int fd, messages::Charset glyphs);
  ~StreamRoute() override;
  StreamRoute(const StreamRoute&) = delete;
  StreamRoute& operator=(const StreamRoute&) = delete;

  int column() const override { return column_; }
  void put(std::string_view bytes) override;
  void line_end() override;
  void system_output(std::string_view bytes) override;
  void clear_screen() override;
  void flush() override;
  void hand_back() override;
  void give_to_command() override;
  bool take_back_from_command() override;

 private:
  // put for any item: the bytes of the table, glyphs, a full buffer.
  void put_any(std::string_view bytes);
  void append(std::string_view bytes);
  // Bytes of a text that go as they are: appended, or their glyphs.
  void append_text(std::string_view bytes);
  // The waiting bytes go to the writer (or are written here, where no
  // thread can be had); the route fills its other buffer.
  void hand_over();

  int fd_;
  bool glyphs_ = false;
  messages::Charset charset_ = messages::Charset::utf8;
  unsigned char column_ = 1;
  // The bytes not written yet: one of two fixed buffers, filled by plain
  // copies while the writer may be writing the other.
  std::unique_ptr<char[]> buffers_;
  char* buffer_;
  std::size_t capacity_;  // of the buffer, larger once the writer writes
  std::size_t used_ = 0;
  std::unique_ptr<BlockWriter> writer_;
  bool no_writer_ = false;  // not a regular file, or no thread could be had
};

}  // namespace services::console
