// tests/support/krenvato_budget.cc: the tool with another memory budget
// for the log shrink's counts, for the benchmark and for checking the
// stores against each other on large logs: 0 is the file store alone, a budget
// below the count file's needs makes the sorting store take over.
// KRENVATO_BREAK_AT_CHECK=N ends the run by a break at its N-th statement
// check, so that a test can end it at each of its break points in turn.
// KRENVATO_SORT_MEMORY=BYTES gives the sorting store that memory instead of
// the budget; KRENVATO_FILE_STORE_THROUGH=N has the file store take the
// first N entries and the table the later ones.
//
//   KRENVATO_BUDGET=BYTES krenvato_budget [ARG...]   (COMSPEC names the interpreter)

#include <cstdlib>

#include "services/console/console.h"
#include "services/console/console_testing.h"
#include "services/ending.h"
#include "tool/command_line.h"
#include "tool/driver.h"
#include "tool/testing.h"

int main(int argc, char** argv) {
  if (const char* budget = std::getenv("KRENVATO_BUDGET"))
    tool::testing::set_count_budget(static_cast<std::size_t>(std::strtoull(budget, nullptr, 10)));
  if (const char* memory = std::getenv("KRENVATO_SORT_MEMORY"))
    tool::testing::set_sort_memory(static_cast<std::size_t>(std::strtoull(memory, nullptr, 10)));
  if (const char* through = std::getenv("KRENVATO_FILE_STORE_THROUGH"))
    tool::testing::set_file_store_through(std::strtol(through, nullptr, 10));
  if (const char* n = std::getenv("KRENVATO_BREAK_AT_CHECK"))
    services::console::testing::break_at_check(std::strtoul(n, nullptr, 10));
  services::console::start();
  const services::Text tail = tool::command_tail(argc, argv);
  tool::Driver driver;
  return services::run_protected([&] { driver.run(tail); }, [&driver] { driver.leave_work_files(); }).exit_status;
}
