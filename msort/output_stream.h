// msort/output_stream.h: sorted lines to a descriptor, each ending in CR LF.
//
// Lines are gathered in large buffers and written in few system calls. Once
// more than one buffer's worth has come, a writer thread of the stream's
// writes each filled buffer while the next one fills, so the copy into the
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

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "msort/line_sink.h"
#include "platform/result.h"

namespace msort {

class OutputStream final : public LineSink {
 public:
  OutputStream(int fd, std::size_t buffer_size);
  ~OutputStream() override;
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
  void run_writer();

  int fd_;
  std::vector<char> buffers_[2];
  int filling_ = 0;
  std::size_t used_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  const char* handed_ = nullptr;  // a buffer waiting for the writer, or being written
  std::size_t handed_size_ = 0;
  platform::Errno failed_ = 0;  // errno of the failed write
  bool ending_ = false;
  bool no_writer_ = false;  // no thread to be had: every buffer is written in turn
  std::thread writer_;
};

}  // namespace msort
