// msort/output_stream.cc: the buffered output of msort/output_stream.h.

#include "msort/output_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "msort/sort_failure.h"
#include "platform/temp_files.h"

namespace msort {
namespace {

// Copies each line and its line end into one of two buffers; a full buffer is written directly or
// given to a writer thread while the other fills. Both paths share one descriptor, so a direct
// write happens only when the writer does not exist or has been waited for.
constexpr char kLineEnd[2] = {'\r', '\n'};

}  // namespace

// On one processor the writer would only take turns with the sort: there
// every buffer is written in turn.
OutputStream::OutputStream(int fd, std::size_t buffer_size)
    : fd_(fd), no_writer_(platform::available_processors() <= 1) {
  const std::size_t each = std::max<std::size_t>(buffer_size / 2, 64);
  buffers_[0].resize(each);
  buffers_[1].resize(each);
}

void OutputStream::put(std::string_view line, std::uint64_t count) {
  const std::size_t entry = line.size() + sizeof kLineEnd;
  std::vector<char>* buffer = &buffers_[filling_];
  // With 64-byte buffers a line of 62 bytes still fits; one of 63 takes the other path.
  if (entry > buffer->size()) {
    for (std::uint64_t i = 0; i < count; ++i) put_large(line);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (buffer->size() - used_ < entry) {
      hand_over(true);
      // Handing over may have switched filling_, so the pointer is fetched again.
      buffer = &buffers_[filling_];
    }
    char* at = buffer->data() + used_;
    std::memcpy(at, line.data(), line.size());
    std::memcpy(at + line.size(), kLineEnd, sizeof kLineEnd);
    used_ += entry;
  }
}

void OutputStream::put_large(std::string_view line) {
  // Earlier lines must be out, and the writer idle, before the line is written directly. Its line
  // end then waits in the buffer and follows with the next hand-over.
  flush();
  std::memcpy(buffers_[filling_].data(), kLineEnd, sizeof kLineEnd);
  used_ = sizeof kLineEnd;
  write_now(line.data(), line.size());
}

void OutputStream::flush() {
  hand_over(false);
  wait_written();
}

void OutputStream::write_now(const char* data, std::size_t size) {
  platform::Error e = services::BlockWriter::write_whole(fd_, data, size);
  if (e.failed()) throw SortFailure{Step::write_output, e};
}

void OutputStream::hand_over(bool more_to_come) {
  const std::size_t size = used_;
  // Cleared before any write, so a buffer whose write throws is not written a second time.
  used_ = 0;
  if (size == 0) return;
  const char* data = buffers_[filling_].data();
  if (!writer_) {
    // An output that ends within its first buffer needs no thread.
    if (!more_to_come || no_writer_) {
      write_now(data, size);
      return;
    }
    try {
      writer_ = std::make_unique<services::BlockWriter>(fd_);
      if (!writer_->started()) writer_.reset();
    } catch (const std::exception&) {
    }
    if (!writer_) {
      no_writer_ = true;
      write_now(data, size);
      return;
    }
  }
  // The other buffer may still be with the writer; it must be written before lines overwrite it.
  wait_written();
  writer_->give(data, size);
  filling_ = 1 - filling_;
}

void OutputStream::wait_written() {
  if (!writer_) return;
  if (platform::Error e = writer_->wait(); e.failed()) throw SortFailure{Step::write_output, e};
}

}  // namespace msort
