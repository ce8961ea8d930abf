// fuzz/fuzz_support.h: what the fuzz targets share: the ending's exit seam
// and a check that stops the fuzzer when a property does not hold.
//
// A failing service ends the run through fatal_error; here the exit handler
// throws instead, so an input that the tool would report (code 6, 13, ...)
// comes back as its code and the next input starts a fresh run. Reports
// would go to standard output, which is sent to the null device once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "services/ending.h"

namespace fuzz {

struct RunEnded {};

[[noreturn]] inline void throw_run_ended(int) { throw RunEnded{}; }

// The code the run ended with while piece ran; nullopt when it returned.
template <class Piece>
std::optional<services::Code> ending_code_of(Piece&& piece) {
  static const bool prepared = [] {
    std::fflush(stdout);
    (void)std::freopen("/dev/null", "w", stdout);
    services::set_exit_handler(throw_run_ended);
    return true;
  }();
  (void)prepared;
  services::reset_ending_for_test();
  try {
    piece();
  } catch (const RunEnded&) {
    return services::current_code();
  }
  return std::nullopt;
}

// Stops with a message when a property the target checks does not hold.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

}  // namespace fuzz
