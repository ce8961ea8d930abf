// The tool itself on the screen route, with a log to read. These tests wait
// on the name scan: until it reads "PUSALIDE.LOG" and shows the names, the
// run ends after the banner and they skip.

#include <gtest/gtest.h>

#include <string>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::glyphs;
using screen_test::Program;
using screen_test::TmuxSession;

// The tool, started once the test has written the log and the file "ready".
Program krenvato() {
  Program p;
  p.command_line = screen_test::quoted(test_support::krenvato_exe());
  p.before = "while [ ! -f ready ]; do sleep 0.05; done\n";
  return p;
}

void write_log(const TmuxSession& t, const std::string& log) {
  t.dir().write("PUSALIDE.LOG", log);
  t.dir().write("ready", "");
}

std::string log_of(const std::vector<std::string>& names) {
  std::string log = "==========\r\n";
  for (const std::string& n : names) log += "Datei: " + n + "\r\nInhalt\r\n==========\r\n";
  return log;
}

// Ends the run, answering a key prompt if one comes.
void finish(const TmuxSession& t) {
  std::string prompt = glyphs(messages::message(messages::kMsgKeyPrompt));
  TmuxSession::eventually([&] { return t.ended() || t.screen_shows(prompt, 0); });
  if (!t.ended()) t.answer_prompt("x");
  t.exit_status();
}

TEST(KrenvatoOnScreen, LogNamesWithControlBytesShowAsGlyphs) {
  std::string odd = "\x1b[2J\x1b[31mROT\x07\x01\x9b.TXT";
  TmuxSession t(80, 25, krenvato());
  write_log(t, log_of({odd, "B.TXT"}));
  finish(t);
  std::string without_bell;
  for (char c : odd)
    if (c != '\x07') without_bell += c;
  std::string names = glyphs(without_bell + " B.TXT");
  EXPECT_EQ(t.row(4).substr(0, names.size()), names);
  EXPECT_EQ(t.screen_with_attributes().find("\x1b[31m"), std::string::npos);
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
}

TEST(KrenvatoOnScreen, InterruptKeyDuringNameScanEndsRunAfterLastName) {
  std::vector<std::string> names;
  for (int i = 0; i < 400000; ++i) names.push_back("N" + std::to_string(i % 5000) + ".TXT");
  TmuxSession t(80, 25, krenvato());
  write_log(t, log_of(names));
  ASSERT_TRUE(t.screen_shows(".TXT N", 5000));
  t.send_keys("C-c");
  ASSERT_TRUE(t.screen_shows("*Unterbrochen*"));
  for (const std::string& row : t.screen()) {
    std::size_t at = row.find("*Unterbrochen*");
    if (at == std::string::npos) continue;
    // Directly after the last name, on the same line: after its blank, or
    // right after the name when the break came between the two items (the
    // scan checks for a break before each).
    EXPECT_TRUE(at == 0 || row[at - 1] == ' ' || (at >= 4 && row.compare(at - 4, 4, ".TXT") == 0)) << row;
  }
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

}  // namespace
