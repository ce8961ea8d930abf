// services/console/keyboard.h: the keyboard watcher.
//
// SIGINT (the interrupt key), SIGTERM and SIGHUP post a break request; while
// the run is paused, SIGINT resumes it instead. A signal that the process
// found ignored stays ignored. When standard input is the
// terminal (and the run is in its foreground), its keys are watched too,
// with the terminal in non-canonical, no-echo mode, flow control and the
// suspend key off: Ctrl+S pauses, any key resumes, Ctrl+P toggles printer
// echo, other keys are ignored. A watcher thread waits for keys in poll and
// only posts requests; the statement check acts on them.
//
// While a command runs the watcher is out of action: no keys read, the
// terminal in the user's modes, and the interrupt key left to the command
// (it posts nothing). SIGTERM and SIGHUP still post a break, which the next
// statement check after the command acts on. remove puts the user's
// terminal modes back; the signal handlers stay until the process exits, so
// a late signal changes nothing.
#pragma once

namespace services::keyboard {

// install and resume return false when the watcher thread could not be
// started (the system gives no further thread): the keys are then not
// watched and the terminal is in the user's modes; the caller ends the run.
bool install(bool input_is_console);
void remove();
// Out of action while a command runs, and back afterwards.
void suspend();
bool resume();

// Blocks, without spinning, until a request may have been posted.
void wait_while_paused();

// Discards keystrokes typed but not read.
void discard_pending(bool input_is_console);
// The key prompt's wait on the interactive console: a short pause, pending
// input discarded, one key read without echo. The interrupt key does not
// end the wait; SIGTERM, SIGHUP and the end of input do.
void wait_for_key();

// Whether the interrupt key may have flushed output on its way to the
// terminal (the terminal was in the user's modes, which may lack NOFLSH)
// since the last call.
bool take_output_lost() noexcept;

}  // namespace services::keyboard
