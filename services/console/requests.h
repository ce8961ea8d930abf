// services/console/requests.h: the requests that the keyboard watcher, the
// signal handlers and the frame alarm post for the statement check to take.
//
// The bottom of the console: it includes nothing of the console, so every
// other console file may post and look at requests. Posting only sets flags
// (the statement check's attention flag among them, services/
// statement_check.h) and wakes a paused wait; it is async-signal-safe.
#pragma once

namespace services::console {

enum Request : unsigned {
  kBreakRequest = 1u << 0,
  kPauseToggle = 1u << 1,
  kEchoToggle = 1u << 2,
  kFrameDue = 1u << 3,  // the screen route's next frame is due
};

void post_request(Request request) noexcept;
// Whether the run is paused (Ctrl+S): a key then resumes it.
bool paused() noexcept;
// Whether a break request is posted and not taken yet.
bool break_requested() noexcept;

namespace requests {

// Clears the attention flag, then takes the pending flag: whether a request
// came since the last take. A request posted in between sets both again.
bool take_pending() noexcept;
// The requests posted since they were last taken, cleared.
unsigned take_all() noexcept;
// A pending flag set again, after a wait that requests ended.
void clear_pending() noexcept;
void set_paused(bool on) noexcept;

}  // namespace requests
}  // namespace services::console
