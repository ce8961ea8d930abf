// The wake-up wait of platform/wakeup.h on a thread of its own, ended by a
// real pipe that becomes readable, by a notify, and by a signal whose
// handler notifies (the break), while a signal that does not notify is
// waited through.

#include "platform/wakeup.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kQuietSignal = SIGUSR1;   // its handler only counts
constexpr int kNotifySignal = SIGUSR2;  // its handler notifies, as the break's does

std::atomic<int> quiet_signals{0};

void count_signal(int) { quiet_signals.fetch_add(1); }
void notify_on_signal(int) { platform::wakeup_notify(); }

// Without SA_RESTART, as the break handlers are installed: a signal makes
// the wait's poll fail with EINTR.
void install(int signal_number, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  ASSERT_EQ(::sigaction(signal_number, &sa, nullptr), 0);
}

// A pipe whose read end is the wait's extra descriptor, and the wait
// running on its own thread.
class WakeupWait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(platform::wakeup_open().failed());
    ASSERT_EQ(::pipe(extra_), 0);
  }
  void TearDown() override {
    if (waiter_.joinable()) {
      make_extra_readable();  // never leave the thread waiting
      waiter_.join();
    }
    ::close(extra_[0]);
    ::close(extra_[1]);
  }

  void start_wait() {
    std::promise<bool> result;
    outcome_ = result.get_future();
    waiter_ = std::thread([this, result = std::move(result)]() mutable {
      result.set_value(platform::wakeup_wait(extra_[0]));
    });
  }
  void make_extra_readable() { (void)!::write(extra_[1], "k", 1); }
  bool ended_within(std::chrono::milliseconds limit) {
    return outcome_.wait_for(limit) == std::future_status::ready;
  }
  // What the wait returned; it is ended by the extra descriptor first if
  // it had not ended within a few seconds.
  bool outcome() {
    if (!ended_within(5s)) make_extra_readable();
    waiter_.join();
    return outcome_.get();
  }

  int extra_[2] = {-1, -1};
  std::thread waiter_;
  std::future<bool> outcome_;
};

TEST_F(WakeupWait, EndsTrueWhenTheExtraDescriptorHasInput) {
  start_wait();
  std::this_thread::sleep_for(20ms);
  make_extra_readable();
  EXPECT_TRUE(outcome());
}

TEST_F(WakeupWait, EndsFalseOnANotifyMadeBeforeOrDuringTheWait) {
  platform::wakeup_notify();
  start_wait();
  EXPECT_FALSE(outcome());
  start_wait();
  std::this_thread::sleep_for(20ms);
  platform::wakeup_notify();
  EXPECT_FALSE(outcome());
}

// The signals are sent to the waiting thread several times apart, so that
// at least one of them finds it inside the wait.
TEST_F(WakeupWait, WaitsThroughASignalThatDoesNotNotify) {
  install(kQuietSignal, count_signal);
  quiet_signals.store(0);
  start_wait();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(::pthread_kill(waiter_.native_handle(), kQuietSignal), 0);
  }
  EXPECT_FALSE(ended_within(50ms)) << "an interrupted wait ended";
  EXPECT_GT(quiet_signals.load(), 0);
  make_extra_readable();
  EXPECT_TRUE(outcome());
}

TEST_F(WakeupWait, EndsFalseOnASignalWhoseHandlerNotifies) {
  install(kNotifySignal, notify_on_signal);
  start_wait();
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(::pthread_kill(waiter_.native_handle(), kNotifySignal), 0);
  EXPECT_FALSE(outcome());
}

}  // namespace
