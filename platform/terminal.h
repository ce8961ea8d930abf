// platform/terminal.h: terminal devices: classing descriptors, the
// controlling terminal, its size and its modes, and the waiting and
// non-blocking writes that drawing on it and reading its keys need.
//
// Terminal modes are held in an opaque value so that nothing above this layer
// includes <termios.h>. Every function reports its failure as an Error and never
// raises; EINTR is retried unless a function says otherwise.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/result.h"

namespace platform {

bool is_terminal(int fd);

// /dev/tty opened read-write without becoming its controlling process.
Result<int> open_controlling_terminal();
// The terminal that fd refers to, opened anew by its name (its own open file
// description, so flags set on it do not reach fd).
Result<int> open_terminal_of(int fd);
// Whether the calling process is in the foreground process group of the
// terminal fd: only then may it read keys or change modes without being
// stopped by the terminal.
bool is_foreground(int fd);
// Whether signal_number is the terminal's interrupt signal (SIGINT).
// Async-signal-safe.
bool is_interrupt_signal(int signal_number) noexcept;

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};
Result<TerminalSize> terminal_size(int fd);

// Writes every byte, retrying EINTR and partial writes; failures are
// returned, never raised. On a non-blocking descriptor it waits for room.
Error write_fully(int fd, const void* data, std::size_t size);
// One write(2) of at most size bytes: the count the device took now. On a
// non-blocking descriptor a full device gives EAGAIN.
Result<std::size_t> write_some(int fd, const void* data, std::size_t size);
// O_NONBLOCK on fd's open file description.
Error set_nonblocking(int fd);

class TerminalModes {
 public:
  TerminalModes();
  ~TerminalModes();
  TerminalModes(const TerminalModes&);
  TerminalModes& operator=(const TerminalModes&);

  // Reads the modes of fd.
  static Result<TerminalModes> read(int fd);
  // Applies the modes to fd, after waiting for written output to drain.
  Error apply(int fd) const;

  // Non-canonical, no echo, one byte at a time; signals from the keyboard
  // stay on unless keep_signals is false. A signal key does not flush what
  // was written to the terminal (NOFLSH), so no drawn output is lost.
  TerminalModes for_single_keys(bool keep_signals) const;
  // As for_single_keys(true), flow control off so that Ctrl+S and Ctrl+Q
  // arrive as bytes, and the suspend key off: a run that has taken the
  // display over is not stopped with the terminal in its modes.
  TerminalModes for_key_watch() const;
  // Non-canonical, no echo, no signals, reads returning at once: for reading
  // a reply of the terminal itself.
  TerminalModes for_terminal_reply() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Discards input that has been typed but not read.
Error discard_pending_input(int fd);

// Waits until fd is readable or timeout_ms passes (-1: no limit). Returns
// true when readable. EINTR is retried (the whole timeout again): a break
// that is to end a wait notifies a descriptor of it (platform/wakeup.h).
Result<bool> wait_readable(int fd, int timeout_ms);
// Waits until fd can take output or timeout_ms passes. EINTR is retried.
Result<bool> wait_writable(int fd, int timeout_ms);

// Which of two descriptors has input (or a hang-up) to read.
struct Readiness {
  bool first = false;
  bool second = false;
};
// Waits until first or second is readable (a negative descriptor is left
// out) or timeout_ms passes. EINTR is retried, as in wait_readable.
Result<Readiness> wait_readable_either(int first, int second, int timeout_ms);

}  // namespace platform
