// msort/output_stream.cc: the buffered output of msort/output_stream.h.

#include "msort/output_stream.h"

#include <algorithm>
#include <cstring>

#include "msort/sort_failure.h"
#include "platform/files.h"

namespace msort {
namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};

}  // namespace

OutputStream::OutputStream(int fd, std::size_t buffer_size) : fd_(fd), buffer_(std::max<std::size_t>(buffer_size, 64)) {}

void OutputStream::put(std::string_view line, std::uint64_t count) {
  const std::size_t entry = line.size() + sizeof kLineEnd;
  if (entry > buffer_.size()) {
    for (std::uint64_t i = 0; i < count; ++i) put_large(line);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (buffer_.size() - used_ < entry) flush();
    char* at = buffer_.data() + used_;
    std::memcpy(at, line.data(), line.size());
    std::memcpy(at + line.size(), kLineEnd, sizeof kLineEnd);
    used_ += entry;
  }
}

void OutputStream::put_large(std::string_view line) {
  flush();
  std::memcpy(buffer_.data(), kLineEnd, sizeof kLineEnd);
  used_ = sizeof kLineEnd;
  platform::Result<std::size_t> r = platform::write_all(fd_, line.data(), line.size());
  if (!r.ok()) throw SortFailure{Step::write_output, r.error};
}

void OutputStream::flush() {
  if (used_ == 0) return;
  const std::size_t size = used_;
  used_ = 0;
  platform::Result<std::size_t> r = platform::write_all(fd_, buffer_.data(), size);
  if (!r.ok()) throw SortFailure{Step::write_output, r.error};
}

}  // namespace msort
