// The tool itself on the screen route, with a log to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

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

// A break taken during the name scan ends the run right after the last name
// shown (and its blank, when that was shown too). The run is first paused,
// so that the test knows it is still scanning, then ended by SIGTERM, which
// ends a paused run as the interrupt key ends a running one.
TEST(KrenvatoOnScreen, BreakDuringNameScanEndsRunAfterLastName) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000000; ++i) {
    std::string name = "N";  // built by +=: "N" + std::to_string(...) trips g++ 12's -O3 -Wrestrict
    name += std::to_string(i % 5000);
    name += ".TXT";
    names.push_back(name);
  }
  Program p = krenvato();
  // The tool's process id in "pid", for the signal.
  p.command_line = "sh -c " + screen_test::quoted("echo $$ > pid; exec " + p.command_line);
  TmuxSession t(80, 25, p);
  write_log(t, log_of(names));
  ASSERT_TRUE(t.screen_shows(".TXT N", 5000));
  t.send_keys("C-s");
  std::vector<std::string> before;
  ASSERT_TRUE(TmuxSession::eventually([&] {
    std::vector<std::string> now = t.screen();
    bool still = now == before;
    before = now;
    return still;
  }, 5000)) << "the run did not pause";
  ASSERT_FALSE(t.dir().exists("KRENVATO.TMP")) << "the pause came after the name scan";
  ::kill(t.pid(), SIGTERM);
  ASSERT_EQ(t.exit_status(), 130);
  // The rows as one text: the break text may wrap at the end of a row.
  std::string text;
  for (std::string row : t.screen()) text += row.append(80 - std::min<std::size_t>(row.size(), 80), ' ');
  std::size_t at = text.find("*Unterbrochen*");
  ASSERT_NE(at, std::string::npos);
  std::string before_break = text.substr(0, at);
  EXPECT_TRUE(before_break.ends_with(".TXT") || before_break.ends_with(".TXT ")) << text.substr(at >= 80 ? at - 80 : 0, 160);
  EXPECT_FALSE(t.screen_shows("gefunden", 0));
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
}

// The typical run: the screen shows, cell for cell, the text the stream
// route writes, wrapped at the width; the decision lines follow the line of
// names.
TEST(KrenvatoOnScreen, TypicalRunShowsTheStreamRoutesTextInTheSameCells) {
  const std::string sep = "------------------------------------------------------------\r\n";
  const std::string log = sep + "Datei: A\r\na1\r\n" + sep + "Datei: B\r\nb1\r\n" + sep + "Datei: A\r\na2\r\n";

  test_support::ScratchDir stream_dir;
  stream_dir.write("PUSALIDE.LOG", log);
  test_support::RunOptions options;
  options.cwd = stream_dir.path();
  test_support::RunResult stream = test_support::run_program(test_support::krenvato_exe(), options);
  ASSERT_EQ(stream.exit_status, 0) << stream.out;

  std::vector<std::string> expected;
  for (std::size_t at = 0; at < stream.out.size();) {
    std::size_t end = stream.out.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line of the run ends with CR LF";
    for (std::string row : screen_test::wrapped(stream.out.substr(at, end - at), 80)) {
      while (!row.empty() && row.back() == ' ') row.pop_back();  // capture-pane drops trailing blanks
      expected.push_back(glyphs(row));
    }
    at = end + 2;
  }
  ASSERT_GE(expected.size(), 6u);

  TmuxSession t(80, 25, krenvato());
  write_log(t, log);
  ASSERT_EQ(t.exit_status(), 0);
  std::vector<std::string> rows = t.screen();
  ASSERT_GE(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
  for (std::size_t i = expected.size(); i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1;
  EXPECT_EQ(t.dir().read("KRENVATO.LOG"), stream_dir.read("KRENVATO.LOG"));
  EXPECT_EQ(t.dir().read("PUSALIDE.LOG"), log);
}

}  // namespace
