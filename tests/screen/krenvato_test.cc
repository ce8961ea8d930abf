// The tool itself on the screen route, with a log to read. These tests wait
// on the name scan: until it reads "PUSALIDE.LOG" and shows the names, the
// run ends after the banner and they skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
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
  ASSERT_TRUE(t.screen_shows(glyphs(messages::message(messages::kMsgKeyPrompt))));
  // The message may not fit the rest of its row and go on in the next one.
  std::string shown;
  for (std::string row : t.screen()) shown += row.append(80 - std::min<std::size_t>(row.size(), 80), ' ');
  std::size_t at = shown.find("*Unterbrochen*");
  ASSERT_NE(at, std::string::npos);
  // Directly after the last name, or after its blank: the name and the
  // blank are two items, with a statement check between them.
  std::string before = shown.substr(at - at % 80, at % 80);
  EXPECT_TRUE(std::regex_match(before, std::regex(" ?(N[0-9]+\\.TXT )*(N[0-9]+\\.TXT)?"))) << before;
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 130);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

}  // namespace
