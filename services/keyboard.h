// services/keyboard.h: the keyboard watcher.
//
// SIGINT (the interrupt key), SIGTERM and SIGHUP post a break request; while
// the run is paused, SIGINT resumes it instead. When standard input is the
// terminal, its keys are watched too: Ctrl+S pauses, any key resumes, Ctrl+P
// toggles printer echo. The watcher only posts requests; the statement check
// acts on them.
#pragma once

namespace services::keyboard {

void install();
void remove();
// Out of action while a command runs, and back afterwards.
void suspend();
void resume();

// Async-signal-safe: wakes wait_while_paused.
void wake() noexcept;
// Blocks, without spinning, until a request may have been posted.
void wait_while_paused();

// Discards keystrokes typed but not read.
void discard_pending();
// The key prompt's wait on the interactive console.
void wait_for_key();

}  // namespace services::keyboard
