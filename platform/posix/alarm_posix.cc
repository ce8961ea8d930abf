// platform/posix/alarm_posix.cc: POSIX implementation of platform/alarm.h.

#include "platform/alarm.h"

#include <signal.h>
#include <sys/time.h>

namespace platform {
namespace {

// Drives the one ITIMER_REAL timer, which sends SIGALRM; the handler must be installed before
// arming, because the signal's default action ends the process.
void set_timer(int ms) {
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  // 1500 ms becomes 1 s and 500000 us.
  t.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000) * 1000;
  ::setitimer(ITIMER_REAL, &t, nullptr);
}

}  // namespace

void install_alarm_handler(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGALRM, &sa, nullptr);
}

// A zero time would stop the timer, so zero or less becomes 1 ms.
void arm_alarm(int ms) { set_timer(ms > 0 ? ms : 1); }

void disarm_alarm() { set_timer(0); }

}  // namespace platform
