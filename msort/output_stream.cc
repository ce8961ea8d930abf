// msort/output_stream.cc: the buffered output of msort/output_stream.h.

#include "msort/output_stream.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "msort/sort_failure.h"
#include "platform/files.h"

namespace msort {
namespace {

constexpr char kLineEnd[2] = {'\r', '\n'};

}  // namespace

OutputStream::OutputStream(int fd, std::size_t buffer_size) : fd_(fd) {
  const std::size_t each = std::max<std::size_t>(buffer_size / 2, 64);
  buffers_[0].resize(each);
  buffers_[1].resize(each);
}

OutputStream::~OutputStream() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;  // a buffer handed over is still written
  }
  changed_.notify_all();
  writer_.join();
}

void OutputStream::put(std::string_view line, std::uint64_t count) {
  const std::size_t entry = line.size() + sizeof kLineEnd;
  std::vector<char>* buffer = &buffers_[filling_];
  if (entry > buffer->size()) {
    for (std::uint64_t i = 0; i < count; ++i) put_large(line);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (buffer->size() - used_ < entry) {
      hand_over(true);
      buffer = &buffers_[filling_];
    }
    char* at = buffer->data() + used_;
    std::memcpy(at, line.data(), line.size());
    std::memcpy(at + line.size(), kLineEnd, sizeof kLineEnd);
    used_ += entry;
  }
}

void OutputStream::put_large(std::string_view line) {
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
  platform::Result<std::size_t> r = platform::write_all(fd_, data, size);
  if (!r.ok()) throw SortFailure{Step::write_output, r.error};
}

void OutputStream::hand_over(bool more_to_come) {
  const std::size_t size = used_;
  used_ = 0;
  if (size == 0) return;
  const char* data = buffers_[filling_].data();
  if (!writer_.joinable()) {
    // An output that ends within its first buffer needs no thread.
    if (!more_to_come || no_writer_) {
      write_now(data, size);
      return;
    }
    try {
      writer_ = std::thread([this] { run_writer(); });
    } catch (const std::system_error&) {
      no_writer_ = true;
      write_now(data, size);
      return;
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_ == nullptr; });
    if (failed_ != 0) throw SortFailure{Step::write_output, failed_};
    handed_ = data;
    handed_size_ = size;
  }
  changed_.notify_all();
  filling_ = 1 - filling_;
}

void OutputStream::wait_written() {
  if (!writer_.joinable()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return handed_ == nullptr; });
  if (failed_ != 0) throw SortFailure{Step::write_output, failed_};
}

void OutputStream::run_writer() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ != nullptr || ending_; });
    if (handed_ == nullptr) return;
    const char* data = handed_;
    const std::size_t size = handed_size_;
    lock.unlock();
    platform::Result<std::size_t> r = platform::write_all(fd_, data, size);
    lock.lock();
    if (!r.ok()) failed_ = r.error;
    handed_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace msort
