// services/statement_check.h: the statement check a service makes on entry.
//
// A pending break ends the run there, a pause waits, the printer echo and
// the screen's next frame are taken. It is made on entry to every service
// that has an effect or may end the run with a report (every operation that
// takes the caller's CallSite: printing, the text files, the conversions,
// the command), so a break ends the run between two effects exactly as a
// check before every statement of the tool would; a statement without an
// effect shows nothing. It costs one plain load when nothing is pending.
//
// The check sits below the console: what it does when it has work is the
// console's (services/console/console.h), handed down once the console's
// keyboard watcher is installed. Until then, and in a program or test that
// makes no statement check, the services check nothing.
#pragma once

#include <atomic>

#include "services/call_site.h"

namespace services {

// Set whenever the statement check has work: a request posted, the run
// paused, or the keyboard watcher not installed yet (the console's
// requests, services/console/requests.h, set it and clear it).
extern std::atomic<bool> check_attention;

// What the check does when it has work: the console's check, which acts
// only while a run is under way (its first statement check made, its
// ending not begun) and outside a Step.
void hand_down_service_check(void (*check)(CallSite site));

namespace detail {
void service_check_slow(CallSite site);
}  // namespace detail

// The check a service makes on entry.
inline void service_check(CallSite site) {
  note_service_call(site);
  if (check_attention.load(std::memory_order_acquire)) detail::service_check_slow(site);
}

// Whether a statement check now would have work to do. A service that goes
// through many lines in one call makes its check only where one is due.
inline bool check_due() { return check_attention.load(std::memory_order_acquire); }

}  // namespace services
