// services/block_writer.h: a thread of its own that writes the blocks its
// owner hands over, one at a time and in order, while the owner fills the
// next one.
//
// Used by the console's stream route into a regular file, by the output
// files far from their limits, and by msort's output. The thread takes no
// signals.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/result.h"
#include "platform/threads.h"

namespace services {

class BlockWriter {
 public:
  // How a block is written: no error, or the failure of the write.
  using Write = platform::Error (*)(int fd, const char* bytes, std::size_t size);

  // write_all, its failure alone: a write that falls short is a full
  // medium (platform/files.h).
  static platform::Error write_whole(int fd, const char* bytes, std::size_t size);

  // Starts the thread; started() says whether one could be had (a writer
  // without one must not be given blocks).
  explicit BlockWriter(int fd, Write write = write_whole);
  // Waits for the block being written, then ends the thread.
  ~BlockWriter() = default;
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Returns once the block given last is written: no error, or the failure of the
  // first block that failed, behind which no block is written.
  platform::Error wait();
  bool started() const { return thread_.started(); }
  // Gives a block to write; the one before must be written (wait). The
  // bytes must stay as they are until the next wait returns.
  void give(const char* bytes, std::size_t size);

 private:
  void run();
  void tell_to_end();

  const int fd_;
  const Write write_;
  std::mutex mutex_;
  std::condition_variable given_;
  std::condition_variable written_;
  const char* bytes_ = nullptr;
  std::size_t size_ = 0;  // of the block being written; 0 when none
  platform::Error failure_;
  bool ending_ = false;
  platform::OwnedThread thread_;  // last: started when the rest is ready, joined first
};

}  // namespace services
