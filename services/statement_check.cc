// services/statement_check.cc: the attention flag and the console's check,
// as the console hands it down.

#include "services/statement_check.h"

namespace services {
namespace {

void (*console_check)(CallSite site) = nullptr;

}  // namespace

std::atomic<bool> check_attention{true};

void hand_down_service_check(void (*check)(CallSite site)) { console_check = check; }

namespace detail {

void service_check_slow(CallSite site) {
  if (console_check != nullptr) console_check(site);
}

}  // namespace detail
}  // namespace services
