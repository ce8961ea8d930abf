// A system call failed in a real terminal (the fault builds of
// tests/support/fault_seam.cc, as in the fault sweep): the keyboard
// watcher's thread that cannot start, memory that runs out in the tool or
// in the interpreter. The report stands on the screen with the key prompt,
// and after the key the terminal is handed back as it was found: its
// modes, the cursor shown, the whole screen scrolling.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "messages/messages.h"
#include "tests/e2e/e2e_support.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using screen_test::glyphs;
using screen_test::Program;
using screen_test::TmuxSession;

struct FaultCase {
  const char* name;
  std::string fault;
  messages::Code code;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class FaultOnScreen : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultOnScreen, ReportPromptAndTerminalHandedBack) {
  const FaultCase& c = GetParam();
  Program p;
  p.command_line = screen_test::quoted(std::string(FAULT_PROGRAMS_DIR) + "/krenvato");
  p.env = {"KRENVATO_FAULT=" + c.fault};
  const std::string log =
      test_support::read_file(std::string(KRENVATO_SOURCE_DIR) + "/examples/PUSALIDE.LOG");
  p.before = "printf '%s' " + screen_test::quoted(log) + " > PUSALIDE.LOG\n";
  TmuxSession t(80, 25, p);
  const std::string prefix = glyphs(e2e::report_prefix(c.code).substr(2, 40));
  ASSERT_TRUE(t.screen_shows(prefix)) << c.fault;
  ASSERT_TRUE(t.screen_shows(glyphs(messages::message(messages::kMsgKeyPrompt))));
  t.answer_prompt("x");
  ASSERT_EQ(t.exit_status(), c.code);
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.format("#{scroll_region_upper} #{scroll_region_lower}"), "0 24");
  EXPECT_EQ(t.dir().read("PUSALIDE.LOG"), log);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultOnScreen,
    ::testing::Values(FaultCase{"WatcherThreadCannotStart", "krenvato:thread_start:1:EAGAIN", 7},
                      FaultCase{"NoMemoryAtStart", "krenvato:allocation:1:ENOMEM", 7},
                      FaultCase{"NoMemoryDuringTheRun", "krenvato:allocation:120:ENOMEM", 7},
                      FaultCase{"NoMemoryInTheInterpreter", "kcmd:allocation:5:ENOMEM", 5}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
