// platform/self_pipe.h: a pipe through which one thread (or a signal
// handler) tells another, waiting in poll, to look at its flags.
//
// The read end is what the waiter polls; notify never blocks and is
// async-signal-safe; drain empties the pipe after a wake-up. Both ends are
// close-on-exec and non-blocking, so a command never inherits them.
#pragma once

#include "platform/result.h"

namespace platform {

class SelfPipe {
 public:
  SelfPipe() = default;
  ~SelfPipe();
  SelfPipe(const SelfPipe&) = delete;
  SelfPipe& operator=(const SelfPipe&) = delete;

  // Creates the pipe once; later calls do nothing.
  Error open();
  bool is_open() const { return fds_[0] >= 0; }
  int read_fd() const { return fds_[0]; }
  void notify() noexcept;
  void drain();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace platform
