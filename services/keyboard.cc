// services/keyboard.cc: the keyboard watcher: break signals and, on an
// interactive console, the keys.

#include "services/keyboard.h"

#include <signal.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/wakeup.h"
#include "services/console.h"

namespace services::keyboard {
namespace {

bool installed = false;

// Only posts a request: everything else happens in the statement check.
void on_break_signal(int signal_number) {
  if (signal_number == SIGINT && console::paused())
    console::post_request(console::kPauseToggle);
  else
    console::post_request(console::kBreakRequest);
}

}  // namespace

void install() {
  if (installed) return;
  installed = true;
  (void)platform::wakeup_open();
  platform::install_break_handlers(on_break_signal);
}

void remove() {
  if (!installed) return;
  installed = false;
  platform::restore_break_handlers();
}

void suspend() {}
void resume() {}

void wake() noexcept { platform::wakeup_notify(); }

void wait_while_paused() { (void)platform::wakeup_wait(-1); }

void discard_pending() {
  if (console::input_is_console()) (void)platform::discard_pending_input(0);
}

void wait_for_key() {
  platform::sleep_milliseconds(250);
  platform::Result<platform::TerminalModes> saved = platform::TerminalModes::read(0);
  if (!saved.ok()) return;
  (void)platform::discard_pending_input(0);
  (void)saved.value.for_single_keys(true).apply(0);
  char key[16];
  for (;;) {
    platform::Result<std::size_t> n = platform::read_some(0, key, sizeof key);
    if (n.ok() && n.value > 0) break;
    if (n.ok() && n.value == 0) break;  // end of input: nothing to wait for
    if (n.error != EINTR) break;
  }
  (void)saved.value.apply(0);
}

}  // namespace services::keyboard
