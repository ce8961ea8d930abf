// services/line_reader.h: lines of a descriptor by the tool's reading rules.
//
// Every program of the project reads its text input through this class, so
// the tool, the sort command and the interpreter split lines alike:
// - a carriage return (0Dh), with an optional line feed after it, ends a
//   line; neither byte belongs to the line;
// - a line feed (0Ah) on its own stays inside the line and switches to the
//   after-line-feed state, in which a carriage return also goes into the
//   line (and the state returns to normal) instead of ending it; further
//   line feeds stay in that state; a zero byte or any other byte returns to
//   normal;
// - a zero byte (00h) is dropped wherever it stands;
// - a 1Ah byte ends the data for good, exactly like the physical end:
//   nothing behind it is ever read, and it stays unread itself;
// - a last line without a line end is still a line.
//
// The descriptor is read in large requests; the lines read are the same as
// if it were read one byte at a time, because the reader never looks past
// the byte it needs except into its own buffer. Once the end of the data has
// been met (physical end, 1Ah, or a failed read) the reader stays at its end
// and never asks the system again. The reader neither owns nor closes the
// descriptor, and must go before it is closed. Lines have no length limit of
// their own; callers that have one pass it to read_line and check the length
// of what they get.
//
// A regular file longer than one request is read ahead: helper threads of
// the reader's read the following requests into a small ring of buffers
// (positional reads, which leave the descriptor's position alone) and list
// the special bytes of each, and, given the caller's test of the lines it
// reads on to, the lines it would stop at, while the caller splits the
// lines of the current one (and, while it waits for the next, reads and
// lists one itself where no thread has taken it on yet). Everything the
// caller sees stays as if the requests were read one after another when
// needed: the lines, where a failed read or the end is met, consumed(),
// the read observer (called on the caller's thread as each buffer is
// taken) and the descriptor's position (set, as each buffer is taken, to
// the bytes taken so far). The threads are joined when the data ends (a
// 1Ah too) and when the reader goes. A pipe, a FIFO, a terminal or a
// device is read only when a byte is needed, as reading ahead there would
// take bytes the reader's caller may leave to someone else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "services/first_bytes.h"

namespace services {

class alignas(64) LineReader {
 public:
  // Bytes asked of the system per read.
  static constexpr std::size_t kRequestSize = 64 * 1024;
  // Buffers in the read-ahead's ring: requests read ahead at most. A file
  // read far ahead (read_far_ahead: the log, which the phases read through
  // while they work) takes the long ring, any other the short one, so that
  // the files read beside the log (the count file and its look ahead) keep
  // the tool's memory beside the counts' budget small.
  static constexpr std::size_t kReadAheadBuffers = 48;
  static constexpr std::size_t kShortReadAheadBuffers = 16;
  // Threads a read-ahead runs: one less than the processors the process
  // may use, at most three. None on one processor: there the caller reads
  // and lists each request as it takes it, the same lists the threads make.
  static unsigned read_ahead_threads();

  explicit LineReader(int fd);
  // The same with another request size (at least 1), so tests can put the
  // special bytes at the edge of a request.
  LineReader(int fd, std::size_t request_size);

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Stops and joins the read-ahead thread, if there is one.
  ~LineReader();

  // Appends the next line (without its line end) to `line` after clearing
  // it. Returns false when there is no byte left (end of data), leaving line
  // empty.
  bool read_line(std::string& line);
  // The same, but gathering stops once the line holds more than max_length
  // bytes (it may then hold up to one request more); the caller tells a cut
  // line by its length. The rest of a cut line stays unread, so a caller
  // that cuts a line must not read on: it is for refusing overlong lines
  // without holding all of them in memory.
  bool read_line(std::string& line, std::size_t max_length);
  // The same as read_line(line, max_length), but the line is a view into
  // the reader's own memory, valid until the next call on the reader. A line
  // that lies whole in the buffer, ended by a carriage return or a 1Ah, is
  // not copied at all; any other is gathered in a string of the reader's.
  bool read_line_view(std::string_view& line, std::size_t max_length) {
    // The common line, inline: ended by a carriage return whose next byte
    // is in the buffer too.
    if (more_data_ && position_ < fill_) {
      const char* begin = buffer_ + position_;
      const char* special = next_special(begin);
      auto length = static_cast<std::size_t>(special - begin);
      if (special + 1 < buffer_ + fill_ && *special == '\r' && length <= max_length) {
        position_ += length + (special[1] == '\n' ? 2 : 1);
        line = std::string_view(begin, length);
        return true;
      }
    }
    return read_line_view_slow(line, max_length);
  }
  // Passes over plain lines from the read position for as long as
  // pass(line) says so. A plain line is one that read_line_view would hand
  // out in place and take with a CR LF: it lies whole in the buffer, holds
  // no special byte and at most max_length bytes, and ends with CR LF, both
  // in the buffer. Stops before the first line that is not plain or that
  // pass refuses (that line stays unread), and where the buffer ends.
  // Returns the bytes passed over, lines and line ends, which lie together
  // in the buffer (valid until the next call on the reader).
  template <class Pass>
  std::string_view pass_plain_lines(Pass pass, std::size_t max_length) {
    if (!more_data_) return {};
    const char* start = buffer_ + position_;
    const char* end = buffer_ + fill_;
    const char* p = start;
    while (p < end) {
      const char* special = next_special(p);
      auto length = static_cast<std::size_t>(special - p);
      if (special + 1 >= end || special[0] != '\r' || special[1] != '\n' || length > max_length) break;
      if (!pass(std::string_view(p, length))) break;
      p = special + 2;
    }
    position_ += static_cast<std::size_t>(p - start);
    return std::string_view(start, static_cast<std::size_t>(p - start));
  }
  // A test of a line's bytes alone, with its caller's context.
  using LineTest = bool (*)(std::string_view line, const void* context);
  // Lets the read-ahead's threads test the plain lines of the buffers they
  // fill from now on, so that pass_tested_lines can pass over those the
  // test refuses without looking at them. The test runs on those threads
  // (and on the caller's, for a buffer it fills itself while it waits):
  // it must read nothing but the line and the context, which must not
  // change while the reader reads. Once a call with another test (or with
  // none) returns, no thread uses the test before or its context. Calling
  // it again with the same test and context does nothing; max_length is as
  // for pass_plain_lines. A line of at least one byte whose first byte is
  // not in `first` is taken as refused without asking the test: the caller
  // promises the test refuses it. Without a read-ahead (a small file, a
  // pipe) it only notes the test.
  void test_lines_ahead(LineTest test, const void* context, std::size_t max_length, const FirstBytes& first = {}) {
    if (test != test_ || context != test_context_ || !(first == test_first_)) set_test(test, context, max_length, first);
  }
  // From the start of a line, the read position, passes over the plain
  // lines that the read-ahead's test refused, up to the next line it
  // accepted or did not take for plain, or to the end of the buffer, unless
  // due() says not to (it is asked once). Returns the bytes passed over, as
  // pass_plain_lines does; nothing where the buffer was not tested or the
  // line here is not one the test refused (read_line_view and
  // pass_plain_lines then take it as before).
  template <class Due>
  std::string_view pass_tested_lines(Due due) {
    // A line start right after a CR LF in the buffer follows a line ended
    // there, which is what the read-ahead listed its stops behind.
    if (stops_ == nullptr || !more_data_ || position_ < 2 || position_ >= fill_ || buffer_[position_ - 2] != '\r' ||
        buffer_[position_ - 1] != '\n')
      return {};
    auto at = static_cast<std::uint32_t>(position_);
    while (stops_->at < at) ++stops_;
    if (stops_->at == at || due()) return {};
    const char* start = buffer_ + position_;
    position_ = stops_->at;
    specials_ = specials_start_ + stops_->special;
    // The lines ahead were written by another core: the next stops' lines
    // (their first 128 bytes) are fetched now, while the caller handles the
    // line here.
    for (const Stop* ahead = stops_; ahead < stops_ + kStopsFetched && ahead->at < fill_;) {
      ++ahead;
      __builtin_prefetch(buffer_ + ahead->at);
      __builtin_prefetch(buffer_ + ahead->at + 64);
    }
    return std::string_view(start, position_ - at);
  }
  // True where pass_tested_lines last stopped at a line the read-ahead's
  // test accepted or did not take for plain: pass_plain_lines would pass
  // nothing there either.
  bool at_tested_stop() const { return stops_ != nullptr && more_data_ && stops_->at == position_; }
  // One-byte look-ahead: true at the physical end or at a 1Ah, which puts
  // the reader at its end for good; false when a byte follows, which stays
  // unread.
  bool at_end() { return peek() < 0; }
  // The failure of a read, none if none failed. After a failure the reader
  // is at its end.
  platform::Error error() const { return error_; }
  // Called after every request read, with the bytes read from the
  // descriptor so far (a progress display); nullptr for none.
  using ReadObserver = void (*)(std::uint64_t bytes_read);
  void observe_reads(ReadObserver observer) { observer_ = observer; }

  // Called on the caller's thread each time one line goes on into a
  // further request (a line longer than a request, or one of dropped zero
  // bytes that never ends), so that a line of any length leaves its caller
  // a way to end the run: the hook may throw, and the reader then stays as
  // it is, to be destroyed. nullptr for none.
  using LongLineHook = void (*)(const void* context);
  void on_long_line(LongLineHook hook, const void* context) {
    long_line_hook_ = hook;
    long_line_context_ = context;
  }

  // Bytes of the descriptor taken so far: the lines handed out with their
  // line ends and dropped bytes, not what is waiting in the buffer.
  std::uint64_t consumed() const { return read_ - (fill_ - position_); }
  // What is waiting in the buffer: the descriptor's bytes from consumed()
  // on, as read, the reading rules not yet applied (valid until the next
  // call on the reader); nothing once the data has ended.
  std::string_view buffered() const {
    return more_data_ && position_ < fill_ ? std::string_view(buffer_ + position_, fill_ - position_) : std::string_view();
  }
  // The descriptor is the caller's alone (opened close-on-exec, never
  // handed on): while it is read ahead its position is then set only where
  // the data ends, not as each buffer is taken, which saves a system call
  // per buffer. Set before the first read.
  // Reads ahead with the long ring (kReadAheadBuffers); before the first read.
  void read_far_ahead() { far_ahead_ = true; }
  void position_is_private() { position_shared_ = false; }
  // The descriptor's data ends after `bytes` bytes from where the reader
  // started, as if the physical end stood there: what was appended to the
  // file after an earlier read of it stays unread. Set before the first read.
  void end_after(std::uint64_t bytes) { limit_ = bytes; }

 private:
  // The next byte, not taken; -1 at the end of the data. The common case,
  // a byte in the buffer, is inline.
  int peek() {
    if (more_data_ && position_ < fill_) {
      auto b = static_cast<unsigned char>(buffer_[position_]);
      if (b != 0x1A) return b;
    }
    return peek_slow();
  }
  // peek when the buffer is used up, the data ended, or the byte is 1Ah.
  int peek_slow();
  // Reads the next request into the buffer (takes the next buffer of the
  // read-ahead); false at the end of the data.
  bool refill();
  // At the first refill: starts the read-ahead on a regular file.
  void start_reading();
  // Puts the reader at its end for good and stops the read-ahead.
  void end_data();
  // The first special byte at or after p in the buffer, or its end: from
  // the read-ahead's list of them, else by searching.
  const char* next_special(const char* p) {
    if (specials_ == nullptr) return search_special(p);
    auto at = static_cast<std::uint32_t>(p - buffer_);
    while (*specials_ < at) ++specials_;
    return buffer_ + *specials_;
  }
  const char* search_special(const char* p);
  // test_lines_ahead with another test or context.
  void set_test(LineTest test, const void* context, std::size_t max_length, const FirstBytes& first);
  // read_line_view for every other line.
  bool read_line_view_slow(std::string_view& line, std::size_t max_length);
  // Gathers the bytes that follow a lone line feed, up to the length limit.
  void after_line_feed(std::string& line, std::size_t max_length);

  class ReadAhead;

  // What every line touches first, together at the start of the object.
  char* buffer_ = nullptr;  // the current buffer: own_, or one of the read-ahead's
  std::size_t fill_ = 0;
  std::size_t position_ = 0;
  const std::uint32_t* specials_ = nullptr;  // the read-ahead's list: the next special byte's offset
  // A line start the read-ahead's test stops at, and the index in the
  // special bytes' list of the first at or after it.
  struct Stop {
    std::uint32_t at;
    std::uint32_t special;
  };
  static constexpr int kStopsFetched = 4;
  const Stop* stops_ = nullptr;  // the read-ahead's stops for its test, if it tested the buffer
  const std::uint32_t* specials_start_ = nullptr;
  bool more_data_ = true;
  platform::Error error_;

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<char[]> own_;  // the buffer of synchronous reads
  std::unique_ptr<ReadAhead> ahead_;
  bool started_ = false;
  std::uint64_t start_ = 0;                               // the descriptor's position at the first read (read-ahead)
  std::uint64_t read_ = 0;                                // bytes asked of the system and got
  std::uint64_t limit_ = static_cast<std::uint64_t>(-1);  // bytes at most
  std::string gathered_;  // the line read_line_view could not show in place
  ReadObserver observer_ = nullptr;
  LongLineHook long_line_hook_ = nullptr;
  const void* long_line_context_ = nullptr;
  LineTest test_ = nullptr;  // the test given to the read-ahead
  const void* test_context_ = nullptr;
  std::size_t test_max_length_ = 0;
  FirstBytes test_first_;
  bool far_ahead_ = false;
  bool position_shared_ = true;            // others may see the descriptor's position
  bool ahead_ended_ = false;               // the read-ahead's buffer taken last was the data's last
  platform::Error ahead_error_after_;  // and a read failed behind its bytes
};

}  // namespace services
