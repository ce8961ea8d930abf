// services/block_writer.cc: the writer thread's hand-over of one block.

#include "services/block_writer.h"

#include "platform/files.h"

namespace services {

platform::Error BlockWriter::write_whole(int fd, const char* bytes, std::size_t size) {
  return platform::write_all(fd, bytes, size).error;
}

BlockWriter::BlockWriter(int fd, Write write)
    : fd_(fd), write_(write), thread_([this] { run(); }, [this] { tell_to_end(); }) {}

platform::Error BlockWriter::wait() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return size_ == 0; });
  return failure_;
}

void BlockWriter::give(const char* bytes, std::size_t size) {
  // Size 0 means no block is pending, so an empty block could never wake the thread.
  if (size == 0) return;
  std::lock_guard lock(mutex_);
  bytes_ = bytes;
  size_ = size;
  given_.notify_one();
}

void BlockWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    given_.wait(lock, [&] { return size_ != 0 || ending_; });
    // The size decides, not ending_: a block given just before the end is still written, and the
    // thread leaves on a later pass.
    if (size_ == 0) return;
    const bool write = !failure_.failed();
    // The write runs unlocked; bytes_ and size_ hold still because the owner gives nothing before
    // wait returns.
    lock.unlock();
    platform::Error e = write ? write_(fd_, bytes_, size_) : platform::Error{};
    lock.lock();
    if (!failure_.failed()) failure_ = e;
    // Cleared even for a failed or skipped block, or wait would never return.
    size_ = 0;
    written_.notify_one();
  }
}

void BlockWriter::tell_to_end() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  given_.notify_one();
}

}  // namespace services
