// services/console/keyboard.cc: the keyboard watcher: break signals and, on an
// interactive console, the keys.

#include "services/console/keyboard.h"

#include <atomic>
#include <optional>

#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/self_pipe.h"
#include "platform/terminal.h"
#include "platform/threads.h"
#include "platform/wakeup.h"
#include "services/console/requests.h"

namespace services::keyboard {
namespace {

constexpr int kInputFd = 0;
constexpr int kKeyPromptPauseMs = 250;
constexpr char kCtrlP = 0x10;
constexpr char kCtrlS = 0x13;

struct WatcherState {
  bool installed = false;
  bool keys_watched = false;  // standard input is the terminal, in the foreground
  platform::TerminalModes user_modes;
  platform::SelfPipe stop;
  // The watcher; the state is never destroyed, so a process that exits
  // without the ending does not wait for the thread either.
  std::optional<platform::OwnedThread> thread;
};

WatcherState& state() {
  static WatcherState* s = new WatcherState;
  return *s;
}

// Shared with the signal handlers.
std::atomic<bool> suspended{false};
std::atomic<bool> in_our_modes{false};
std::atomic<bool> termination{false};
std::atomic<bool> output_lost{false};

// Only posts requests: everything else happens in the statement check.
void on_break_signal(int signal_number) {
  if (!platform::is_interrupt_signal(signal_number)) {
    termination.store(true);
    console::post_request(console::kBreakRequest);
    return;
  }
  if (suspended.load()) return;
  if (!in_our_modes.load()) output_lost.store(true);
  if (console::paused())
    console::post_request(console::kPauseToggle);
  else
    console::post_request(console::kBreakRequest);
}

// One read is one key (an escape sequence arrives in one piece): while
// paused it resumes the run, otherwise only Ctrl+S and Ctrl+P count.
void on_keys(const char* keys, std::size_t n) {
  if (console::paused()) {
    console::post_request(console::kPauseToggle);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (keys[i] == kCtrlS) console::post_request(console::kPauseToggle);
    if (keys[i] == kCtrlP) console::post_request(console::kEchoToggle);
  }
}

void watch_keys(int stop_fd) {
  for (;;) {
    platform::Result<platform::Readiness> ready = platform::wait_readable_either(kInputFd, stop_fd, -1);
    if (!ready.ok()) {
      if (ready.error.may_try_again) continue;
      return;
    }
    if (ready.value.second) return;
    if (!ready.value.first) continue;
    char keys[64];
    platform::Result<std::size_t> n = platform::read_some(kInputFd, keys, sizeof keys);
    if (!n.ok() && n.error.may_try_again) continue;
    if (!n.ok() || n.value == 0) return;  // the terminal hung up
    on_keys(keys, n.value);
  }
}

// False when no thread could be had: the terminal is back in the user's
// modes and no key is watched.
bool start_watching() {
  WatcherState& s = state();
  if (!s.keys_watched || s.thread) return true;
  (void)s.user_modes.for_key_watch().apply(kInputFd);
  in_our_modes.store(true);
  s.stop.drain();
  int stop_fd = s.stop.read_fd();
  s.thread.emplace([stop_fd] { watch_keys(stop_fd); }, [&s] { s.stop.notify(); });
  if (s.thread->started()) return true;
  s.thread.reset();
  in_our_modes.store(false);
  (void)s.user_modes.apply(kInputFd);
  s.keys_watched = false;
  return false;
}

// The watcher thread gone; the terminal's modes stay as they are.
void stop_thread() {
  WatcherState& s = state();
  s.thread.reset();
}

void stop_watching() {
  WatcherState& s = state();
  if (!s.keys_watched) return;
  stop_thread();
  in_our_modes.store(false);
  (void)s.user_modes.apply(kInputFd);
}

// Reads one key; false when the wait ended without one. Every wake-up that
// brings no key is a request posted meanwhile (the interrupt key); a
// descriptor that keeps failing ends the wait instead of spinning.
bool read_one_key() {
  constexpr int kMaxWakeUps = 10000;
  for (int wake_ups = 0; wake_ups < kMaxWakeUps; ++wake_ups) {
    if (termination.load()) return false;
    if (platform::wakeup_wait(kInputFd)) {
      char key[16];
      platform::Result<std::size_t> n = platform::read_some(kInputFd, key, sizeof key);
      if (n.ok() && n.value > 0) return true;
      if (!n.ok() && n.error.may_try_again) continue;
      return false;  // end of input or a hung-up terminal
    }
  }
  return false;
}

}  // namespace

bool install(bool input_is_console) {
  WatcherState& s = state();
  if (s.installed) return true;
  s.installed = true;
  (void)platform::wakeup_open();
  platform::install_break_handlers(on_break_signal);
  if (input_is_console && platform::is_foreground(kInputFd)) {
    platform::Result<platform::TerminalModes> modes = platform::TerminalModes::read(kInputFd);
    if (modes.ok() && !s.stop.open().failed()) {
      s.user_modes = modes.value;
      s.keys_watched = true;
    }
  }
  return start_watching();
}

void remove() {
  WatcherState& s = state();
  if (!s.installed) return;
  stop_watching();
  s.installed = false;
  s.keys_watched = false;
  suspended.store(false);
  // The break handlers stay in place until the exit: once the ending has
  // begun a break signal only sets a flag that nothing reads any more, so
  // the exit status stays the run's own (a default disposition put back
  // here would let a late SIGINT kill the finished run).
}

void suspend() {
  suspended.store(true);
  stop_watching();
}

bool resume() {
  bool started = start_watching();
  suspended.store(false);
  return started;
}

void wait_while_paused() { (void)platform::wakeup_wait(-1); }

void discard_pending(bool input_is_console) {
  if (input_is_console) (void)platform::discard_pending_input(kInputFd);
}

void wait_for_key() {
  // The prompt reads the key itself: the watcher must not take it.
  stop_thread();
  platform::sleep_milliseconds(kKeyPromptPauseMs);
  platform::Result<platform::TerminalModes> saved = platform::TerminalModes::read(kInputFd);
  if (!saved.ok()) return;
  (void)platform::discard_pending_input(kInputFd);
  (void)saved.value.for_single_keys(true).apply(kInputFd);
  bool was_ours = in_our_modes.exchange(true);
  (void)read_one_key();
  in_our_modes.store(was_ours);
  (void)saved.value.apply(kInputFd);
}

bool take_output_lost() noexcept { return output_lost.exchange(false); }

}  // namespace services::keyboard
