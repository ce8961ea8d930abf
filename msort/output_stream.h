// msort/output_stream.h: sorted lines to a descriptor, each ending in CR LF.
//
// Lines are gathered in large buffers and written in few system calls. Once
// more than one buffer's worth has come, a writer thread (a
// services::BlockWriter) writes each filled buffer while the next one fills, so the copy into the
// system's cache of the file no longer holds up the gathering; the two
// buffers together have the size asked for. The bytes, and the order of the
// system calls that write them, are those of one buffer written in turn.
//
// A failed or partial write throws SortFailure{write_output}; a partial write
// counts as a full medium. Nothing is written after a failure: a failure of
// the writer thread is thrown from the put() or flush() that comes next. A
// stream that goes without flush() writes the buffers already filled, not
// the one filling.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "msort/line_sink.h"
#include "services/block_writer.h"

namespace msort {

class OutputStream final : public LineSink {
 public:
  OutputStream(int fd, std::size_t buffer_size);
  // A buffer handed over is still written.
  ~OutputStream() override = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void put(std::string_view line, std::uint64_t count) override;
  // Writes what is waiting.
  void flush();

 private:
  void put_large(std::string_view line);
  // The filling buffer goes to be written; the other one, once written,
  // fills next. The writer starts with the first buffer that more lines
  // follow.
  void hand_over(bool more_to_come);
  // Waits until nothing handed over is left to write; throws a failure.
  void wait_written();
  void write_now(const char* data, std::size_t size);

  int fd_;
  std::vector<char> buffers_[2];
  int filling_ = 0;
  std::size_t used_ = 0;
  bool no_writer_ = false;  // one processor, or no thread to be had: every buffer is written in turn
  std::unique_ptr<services::BlockWriter> writer_;  // last: ends before the buffers go
};

}  // namespace msort
