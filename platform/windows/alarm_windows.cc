// platform/windows/alarm_windows.cc: Windows implementation of
// platform/alarm.h, on a timer-queue timer. The handler runs on a thread of
// the timer queue instead of as a signal handler; it only sets flags either
// way.

#include "platform/alarm.h"

#include <mutex>

#include "platform/windows/win32_calls.h"

namespace platform {
namespace {

constexpr int kAlarmSignal = 14;  // SIGALRM's number, which the handler is given

void (*alarm_handler)(int) = nullptr;
HANDLE timer = nullptr;
std::mutex timer_lock;

void CALLBACK ring(PVOID, BOOLEAN) {
  if (alarm_handler != nullptr) alarm_handler(kAlarmSignal);
}

// Deletes the armed timer and waits until a ring under way has finished.
void delete_timer() {
  if (timer == nullptr) return;
  (void)::DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
  timer = nullptr;
}

}  // namespace

void install_alarm_handler(void (*handler)(int)) { alarm_handler = handler; }

void arm_alarm(int ms) {
  std::lock_guard<std::mutex> hold(timer_lock);
  delete_timer();
  DWORD due = ms > 0 ? static_cast<DWORD>(ms) : 1;
  if (!::CreateTimerQueueTimer(&timer, nullptr, ring, nullptr, due, 0, WT_EXECUTEONLYONCE)) timer = nullptr;
}

void disarm_alarm() {
  std::lock_guard<std::mutex> hold(timer_lock);
  delete_timer();
}

}  // namespace platform
