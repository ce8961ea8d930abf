// The break signal's arrival as platform/process.h tells it: seen by a
// thread other than the one the handler ran on, as the writer threads of
// the console and the output files ask for it in every write. (Under
// ThreadSanitizer a flag that is not atomic shows here as a data race.)

#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::atomic<int> handled{0};
void count_break(int) { handled.fetch_add(1); }

TEST(BreakSignal, ArrivalIsSeenByAnotherThreadAndStays) {
  platform::install_break_handlers(count_break);
  ASSERT_FALSE(platform::break_signal_arrived());
  std::atomic<bool> asking{false};
  std::atomic<bool> seen{false};
  std::thread writer([&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    asking.store(true);
    while (std::chrono::steady_clock::now() < until) {
      if (platform::break_signal_arrived()) {
        seen.store(true);
        return;
      }
    }
  });
  while (!asking.load()) std::this_thread::yield();
  // raise takes the signal on this thread; the handler sets the flag here.
  ASSERT_EQ(::raise(SIGINT), 0);
  writer.join();
  EXPECT_TRUE(seen.load()) << "the other thread never saw the break";
  EXPECT_EQ(handled.load(), 1);
  EXPECT_TRUE(platform::break_signal_arrived());
}

}  // namespace
