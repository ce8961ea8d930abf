// services/numbers.cc: whole-number rounding and storing a read number as a
// Number.

#include "services/numbers.h"

#include <cmath>

#include "messages/codes.h"
#include "services/ending.h"
#include "services/statement_check.h"

namespace services {
namespace {

using messages::code::kOverflow;

// The smallest magnitude that rounds (to nearest, ties to even) above the
// largest finite float: halfway between FLT_MAX and 2^128. FLT_MAX has an
// odd significand, so the halfway value itself rounds up.
constexpr double kFirstSingleOverflow = 0x1.ffffffp127;

// d rounded to the nearest whole number, ties to even; |d| < 2^52.
double nearest_even(double d) {
  double below = std::floor(d);
  double fraction = d - below;  // exact for such d
  if (fraction > 0.5) return below + 1;
  if (fraction < 0.5) return below;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

}  // namespace

int round_to_whole(Number x, CallSite site) {
  service_check(site);
  double d = x;
  // A whole number in range, as positions and counts mostly are, is itself.
  if (d > -32769.0 && d < 32768.0) {
    auto whole = static_cast<int>(d);
    if (whole == d) return whole;
  }
  // Anything outside this window rounds outside -32768..32767; the window
  // also keeps NaN and huge values away from the rounding.
  if (!(d > -32769.0 && d < 32768.0)) fatal_error(kOverflow, site);
  double whole = nearest_even(d);
  if (whole < -32768.0 || whole > 32767.0) fatal_error(kOverflow, site);
  return static_cast<int>(whole);
}

bool fits_number(double value) { return std::fabs(value) < kFirstSingleOverflow; }

Number store_number(double value, CallSite site) {
  service_check(site);
  if (!(std::fabs(value) < kFirstSingleOverflow)) fatal_error(kOverflow, site);
  return static_cast<Number>(value);
}


}  // namespace services
