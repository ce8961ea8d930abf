// platform/threads.h: starting a helper thread that never takes the
// process's signals.
//
// Signal handlers then always run on the main thread, and a helper blocked
// in poll is woken only through its own pipe, never by EINTR.
#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts body on a new thread whose signal mask blocks every signal. The
// caller's own mask is unchanged when this returns.
std::thread start_thread_without_signals(std::function<void()> body);

// Owns a thread started without signals: when the owner goes (or stop() is
// called) the thread is told to end, by `tell_to_end`, and joined. Move-only.
class OwnedThread {
 public:
  OwnedThread(std::function<void()> body, std::function<void()> tell_to_end)
      : tell_to_end_(std::move(tell_to_end)), thread_(start_thread_without_signals(std::move(body))) {}
  ~OwnedThread() { stop(); }
  OwnedThread(OwnedThread&&) = default;
  OwnedThread& operator=(OwnedThread&&) = delete;
  OwnedThread(const OwnedThread&) = delete;
  OwnedThread& operator=(const OwnedThread&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    tell_to_end_();
    thread_.join();
  }

 private:
  std::function<void()> tell_to_end_;
  std::thread thread_;
};

}  // namespace platform
