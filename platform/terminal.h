// platform/terminal.h: terminal devices: classing descriptors, the
// controlling terminal, its size and its modes.
//
// Terminal modes are held in an opaque value so that nothing above this layer
// includes <termios.h>; TerminalModeGuard restores them on every way out of a
// scope.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/result.h"

namespace platform {

bool is_terminal(int fd);

// /dev/tty opened read-write without becoming its controlling process.
Result<int> open_controlling_terminal();

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};
Result<TerminalSize> terminal_size(int fd);

// Writes every byte, retrying EINTR and partial writes; failures are
// returned, never raised.
Errno write_fully(int fd, const void* data, std::size_t size);

class TerminalModes {
 public:
  TerminalModes();
  ~TerminalModes();
  TerminalModes(const TerminalModes&);
  TerminalModes& operator=(const TerminalModes&);

  // Reads the modes of fd.
  static Result<TerminalModes> read(int fd);
  // Applies the modes to fd, after waiting for written output to drain.
  Errno apply(int fd) const;

  // Non-canonical, no echo, one byte at a time; signals from the keyboard
  // stay on unless keep_signals is false.
  TerminalModes for_single_keys(bool keep_signals) const;
  // As for_single_keys, and flow control off so that Ctrl+S and Ctrl+Q
  // arrive as bytes.
  TerminalModes for_key_watch() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Discards input that has been typed but not read.
Errno discard_pending_input(int fd);

// Waits until fd is readable or timeout_ms passes (-1: no limit). Returns
// true when readable. EINTR returns false with error EINTR.
Result<bool> wait_readable(int fd, int timeout_ms);

}  // namespace platform
