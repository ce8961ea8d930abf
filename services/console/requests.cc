// services/console/requests.cc: the request flags.

#include "services/console/requests.h"

#include <atomic>

#include "platform/wakeup.h"
#include "services/statement_check.h"

namespace services::console {
namespace {

std::atomic<bool> pending{false};
std::atomic<unsigned> posted{0};
std::atomic<bool> paused_flag{false};

}  // namespace

namespace requests {

bool take_pending() noexcept {
  // Cleared before the exchange: in the other order, a post landing between the two would lose its
  // attention flag while pending stayed set.
  check_attention.store(false, std::memory_order_release);
  return pending.exchange(false, std::memory_order_acq_rel);
}

// A single exchange, so a bit posted meanwhile is either returned or kept.
unsigned take_all() noexcept { return posted.exchange(0); }

void clear_pending() noexcept { pending.store(false); }

void set_paused(bool on) noexcept { paused_flag.store(on); }

}  // namespace requests

void post_request(Request request) noexcept {
  // Posts of one kind merge until taken; break and frame give 1 | 8 = 9. The release store below
  // makes the bit visible to whoever takes pending.
  posted.fetch_or(request, std::memory_order_relaxed);
  pending.store(true, std::memory_order_release);
  check_attention.store(true, std::memory_order_release);
  platform::wakeup_notify();
}

bool paused() noexcept { return paused_flag.load(std::memory_order_relaxed); }

bool break_requested() noexcept { return (posted.load() & kBreakRequest) != 0; }

}  // namespace services::console
