// services/console/stream_route.cc: the stream route's byte table and buffer.

#include "services/console/stream_route.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/terminal.h"
#include "services/block_writer.h"
#include "services/console/byte_scan.h"
#include "services/console/display.h"

namespace services::console {
namespace {

// Bytes written at a time; into a regular file, through the writer, four
// times as many, so that handing a buffer over costs it little.
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr std::size_t kWriterBufferSize = 4 * kBufferSize;

// Column after a tab at column c: (c + 8) rounded down to a multiple of 8,
// plus 1, in the 8-bit count.
unsigned char column_after_tab(unsigned char c) {
  return static_cast<unsigned char>(((c + 8) / 8) * 8 + 1);
}

// The bytes the stream route does not pass on as they are: 0, 9 and 10 to 13.
bool is_special(unsigned char b) { return b <= 13 && ((0x3E01u >> b) & 1u) != 0; }

// Index of the first special byte of bytes at or after from, or its size.
std::size_t next_special(std::string_view bytes, std::size_t from) {
  return first_in_set<14>(bytes, from, [](unsigned char b) { return is_special(b); });
}

// A short item (at most kShortItem bytes) is copied into the buffer by a
// few word moves of fixed size, each tested for bytes of the table on the
// way: the console's names, labels and number fields are such items, and a
// call of the general copy for each would cost more than the copy itself.
// The moves overlap where a size lies between two word sizes; none reads
// or writes beyond the item's bytes.
constexpr std::size_t kShortItem = 64;

template <std::size_t N>
std::uint64_t move_word(char* to, const char* from) {
  std::uint64_t word[N / 8];
  std::memcpy(word, from, N);
  std::memcpy(to, word, N);
  std::uint64_t below = 0;
  for (std::size_t i = 0; i < N / 8; ++i) below |= (word[i] - 14 * 0x0101010101010101u) & ~word[i];
  return below & 0x8080808080808080u;
}

// Copies bytes (at most kShortItem) to `to`; true when none of them is
// below 14. What it copied is of no use otherwise.
bool move_short_ordinary(char* to, std::string_view bytes) {
  const char* from = bytes.data();
  std::size_t n = bytes.size();
  if (n >= 16) {
    std::uint64_t below = 0;
    std::size_t i = 0;
    for (; i + 16 < n; i += 16) below |= move_word<16>(to + i, from + i);
    below |= move_word<16>(to + n - 16, from + n - 16);
    return below == 0;
  }
  if (n >= 8) return (move_word<8>(to, from) | move_word<8>(to + n - 8, from + n - 8)) == 0;
  bool ordinary = true;
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = from[i];
    ordinary &= static_cast<unsigned char>(from[i]) >= 14;
  }
  return ordinary;
}

}  // namespace

StreamRoute::StreamRoute(int fd) : fd_(fd), buffers_(new char[2 * kWriterBufferSize]), buffer_(buffers_.get()),
      capacity_(kBufferSize) {}

StreamRoute::StreamRoute(int fd, messages::Charset glyphs)
    : fd_(fd), glyphs_(true), charset_(glyphs), buffers_(new char[2 * kWriterBufferSize]), buffer_(buffers_.get()),
      capacity_(kBufferSize) {}

StreamRoute::~StreamRoute() {
  flush();
  writer_.reset();
}

// Only a regular file gets the writer: a write to a pipe or a terminal may
// wait for its reader, and after a break the route's own write gives up on
// one that does not take bytes soon (platform::write_fully), which a
// writer's thread, which never sees the break signal, could not. On one
// processor the writer would only take turns with the route, so there the
// route writes.
namespace {
bool worth_a_writer(int fd) {
  if (platform::available_processors() <= 1) return false;
  platform::Result<platform::FileLength> length = platform::length_of(fd);
  return length.ok() && length.value.regular;
}
// The route ignores write failures, the writer's as its own.
platform::Error write_ignoring_failure(int fd, const char* bytes, std::size_t size) {
  (void)platform::write_fully(fd, bytes, size);
  return {};
}
}  // namespace

void StreamRoute::hand_over() {
  if (used_ == 0) return;
  if (!writer_ && !no_writer_) no_writer_ = !worth_a_writer(fd_);
  if (!writer_ && !no_writer_) {
    try {
      writer_ = std::make_unique<BlockWriter>(fd_, write_ignoring_failure);
      if (!writer_->started()) writer_.reset();
    } catch (const std::exception&) {
    }
    no_writer_ = !writer_;
  }
  if (!writer_) {
    (void)platform::write_fully(fd_, buffer_, used_);
    used_ = 0;
    return;
  }
  (void)writer_->wait();
  writer_->give(buffer_, used_);
  capacity_ = kWriterBufferSize;
  buffer_ = buffer_ == buffers_.get() ? buffers_.get() + kWriterBufferSize : buffers_.get();
  used_ = 0;
}

void StreamRoute::append(std::string_view bytes) {
  if (used_ + bytes.size() > capacity_) hand_over();
  if (bytes.size() >= capacity_) {
    flush();
    (void)platform::write_fully(fd_, bytes.data(), bytes.size());
    return;
  }
  if (!bytes.empty()) std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void StreamRoute::append_text(std::string_view bytes) {
  if (!glyphs_) {
    append(bytes);
    return;
  }
  for (char c : bytes) append(messages::glyph_in(static_cast<unsigned char>(c), charset_));
}

void StreamRoute::put(std::string_view bytes) {
  // Most items hold no byte of the table: they take their columns and go
  // as they are, in one copy. A short one is tested while it is copied, and
  // taken so only where it fits in the buffer, where append takes it
  // without a flush too.
  if (!glyphs_ && bytes.size() <= kShortItem && used_ + bytes.size() <= capacity_ &&
      move_short_ordinary(buffer_ + used_, bytes)) {
    column_ = static_cast<unsigned char>(column_ + bytes.size());
    used_ += bytes.size();
    return;
  }
  put_any(bytes);
}

// Kept out of put, so that a short item's path stays a few instructions.
// An item without a special byte takes its columns and goes in one append
// (with the glyphs, one append per byte).
[[gnu::noinline]] void StreamRoute::put_any(std::string_view bytes) {
  std::size_t run = 0;  // start of the ordinary bytes not yet appended
  for (std::size_t i = next_special(bytes, 0); i < bytes.size(); i = next_special(bytes, i + 1)) {
    // The ordinary bytes before it each took a column (the count wraps after 255).
    column_ = static_cast<unsigned char>(column_ + (i - run));
    append_text(bytes.substr(run, i - run));
    run = i + 1;
    switch (static_cast<unsigned char>(bytes[i])) {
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
        append(glyphs_ ? std::string_view("\r\n") : bytes.substr(i, 1));
        column_ = 1;
        break;
    }
  }
  column_ = static_cast<unsigned char>(column_ + (bytes.size() - run));
  append_text(bytes.substr(run));
}

void StreamRoute::line_end() {
  append("\r\n");
  column_ = 1;
}

void StreamRoute::system_output(std::string_view bytes) {
  flush();
  if (!glyphs_) {
    (void)platform::write_fully(fd_, bytes.data(), bytes.size());
    return;
  }
  std::string shown = messages::to_charset(bytes, charset_);
  (void)platform::write_fully(fd_, shown.data(), shown.size());
}

void StreamRoute::clear_screen() { display::clear(); }

void StreamRoute::flush() {
  hand_over();
  if (writer_) (void)writer_->wait();
}

void StreamRoute::hand_back() {
  flush();
  display::hand_back();
}

void StreamRoute::give_to_command() { flush(); }

bool StreamRoute::take_back_from_command() { return false; }

}  // namespace services::console
