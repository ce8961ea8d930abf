// platform/alarm.h: a one-shot alarm whose handler only sets flags.
//
// The screen route uses it to draw what was printed shortly after it was
// printed, even when the run then stops printing for a while. The handler
// runs as a signal handler (SIGALRM, interrupted calls restarted), so it
// must be async-signal-safe.
#pragma once

namespace platform {

// Installs handler for the alarm; later calls replace it.
void install_alarm_handler(void (*handler)(int));
// Rings once, after ms milliseconds. Arming again replaces the earlier time.
void arm_alarm(int ms);
// No ring is due after this returns.
void disarm_alarm();

}  // namespace platform
