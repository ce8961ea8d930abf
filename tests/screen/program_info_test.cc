// --help and --version in a real terminal: the text in the terminal's
// character set after what was on the screen, nothing cleared, no mode
// changed, no file written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::Program;
using screen_test::TmuxSession;

struct InfoCase {
  const char* name;
  std::string (*program)();
  const char* word;
  const char* shown;  // a line of the answer as the terminal shows it
};

class InfoInTerminal : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoInTerminal, FollowsTheShellsOutputAndLeavesTheTerminalAlone) {
  Program p;
  p.before = "printf 'Zeile davor\\n'\n";
  p.command_line = screen_test::quoted(GetParam().program()) + " " + screen_test::quoted(GetParam().word);
  TmuxSession t(80, 25, p);
  ASSERT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.row(1), "Zeile davor");
  EXPECT_TRUE(t.screen_shows(GetParam().shown, 0)) << t.row(2);
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_FALSE(t.dir().exists("KRENVATO.LOG"));
}

INSTANTIATE_TEST_SUITE_P(
    Words, InfoInTerminal,
    ::testing::Values(InfoCase{"KrenvatoHelp", test_support::krenvato_exe, "--help",
                               "  N               Einträge je Name, die bleiben (Vorgabe 1)"},
                      InfoCase{"KrenvatoVersion", test_support::krenvato_exe, "--version", "krenvato 1.01"},
                      InfoCase{"MsortHelp", test_support::msort_exe, "-h",
                               "Aufruf: msort [-S GRÖSSE] [--parallel=N] <EINGABE >AUSGABE"},
                      InfoCase{"KcmdHelp", test_support::kcmd_exe, "/?",
                               "Führt eine Befehlszeile aus: Umleitungen <, >, >>, den Befehl COPY, sonst ein"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
