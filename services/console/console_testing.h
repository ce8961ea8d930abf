// services/console/console_testing.h: the console's seam for the tests and
// the test build of the tool, apart from the console's own interface.
#pragma once

namespace services::console::testing {

// From now on every statement check that acts (the tool's own, and a
// service's while a run is under way) is counted, and the n-th posts a
// break, which that check then takes. 0 turns the seam off. Lets a test end
// a run at each of its break points in turn.
void break_at_check(unsigned long n);

}  // namespace services::console::testing
