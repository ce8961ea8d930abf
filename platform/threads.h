// platform/threads.h: starting a helper thread that never takes the
// process's signals.
//
// Signal handlers then always run on the main thread, and a helper blocked
// in poll is woken only through its own pipe, never by EINTR.
#pragma once

#include <functional>
#include <thread>

#include "platform/result.h"

namespace platform {

// Starts body on a new thread whose signal mask blocks every signal. The
// caller's own mask is unchanged when this returns. error is EAGAIN or
// ENOMEM when the system gives no further thread; value is then not
// joinable.
Result<std::thread> start_thread_without_signals(std::function<void()> body);

// Owns a thread started without signals: when the owner goes (or stop() is
// called) the thread is told to end, by `tell_to_end`, and joined. A thread
// that could not be started is not there (started() false, start_error()
// says why); stop() then does nothing. Move-only.
class OwnedThread {
 public:
  OwnedThread(std::function<void()> body, std::function<void()> tell_to_end) : tell_to_end_(std::move(tell_to_end)) {
    Result<std::thread> r = start_thread_without_signals(std::move(body));
    thread_ = std::move(r.value);
    start_error_ = r.error;
  }
  ~OwnedThread() { stop(); }
  OwnedThread(OwnedThread&&) = default;
  OwnedThread& operator=(OwnedThread&&) = delete;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  bool started() const { return !start_error_.failed(); }
  Error start_error() const { return start_error_; }

  void stop() {
    if (!thread_.joinable()) return;
    tell_to_end_();
    thread_.join();
  }

 private:
  std::function<void()> tell_to_end_;
  std::thread thread_;
  Error start_error_;
};

}  // namespace platform
