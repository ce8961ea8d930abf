// The tool's command and the terminal, in a real terminal (tmux): the
// command runs in a process group of its own, yet one that reads from the
// terminal gets it (and the line typed there) instead of being stopped, and
// the run then goes on; and the tool hands the terminal back as it found it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::Program;
using screen_test::quoted;
using screen_test::TmuxSession;

std::string log_of(const std::vector<std::string>& names) {
  std::string log = "==========\r\n";
  for (const std::string& n : names) log += "Datei: " + n + "\r\nInhalt\r\n==========\r\n";
  return log;
}

TEST(CommandAndTerminal, CommandThatReadsTheTerminalGetsItsLine) {
  Program p;
  p.command_line = quoted(test_support::krenvato_exe());
  p.env = {"COMSPEC=./interpreter"};
  p.before = "while [ ! -f ready ]; do sleep 0.02; done\n";
  TmuxSession t(80, 25, p);
  // An interpreter that asks for a line on the terminal before it runs the
  // command line.
  t.dir().write("interpreter", "#!/bin/sh\nprintf 'Weiter? '\nread answer\nprintf '%s' \"$answer\" > answer\nexec " +
                                   quoted(test_support::kcmd_exe()) + " \"$@\"\n");
  screen_test::shell_output("chmod +x " + quoted(t.dir().file("interpreter")));
  t.dir().write("PUSALIDE.LOG", log_of({"A", "B", "A"}));
  t.dir().write("ready", "");
  ASSERT_TRUE(t.screen_shows("Weiter?"));
  t.send_keys("ja Enter");
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.dir().read("answer"), "ja");
  EXPECT_EQ(t.dir().read("KRENVATO.LOG"), "==========\r\nDatei: B\r\nInhalt\r\n==========\r\nDatei: A\r\nInhalt\r\n");
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
}

}  // namespace
