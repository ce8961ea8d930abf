// Breaks on the screen route, in a real terminal, at different moments of a
// run: while lines still fill the screen, after the text area has scrolled,
// inside a wrapped line, while paused, while a command runs that left the
// terminal in reverse video, and in the tool itself during the name scan,
// inside a line of the log that never ends, and during the sort (a signal
// to the tool, and the interrupt key, which the sort gets). After each the
// run has ended with status 130, the break
// message stands where the run had come, and the terminal is handed back:
// the cursor visible, the modes as before (stty -g), and lines that the
// shell prints afterwards scroll the whole screen in plain attributes.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"

namespace {

using screen_test::glyphs;
using screen_test::helper;
using screen_test::hex;
using screen_test::Program;
using screen_test::quoted;
using screen_test::TmuxSession;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kLinesAfter = 30;

const std::string& break_message() {
  static const std::string m = messages::message(messages::kMsgBreak);
  return m;
}

std::string prompt_row() { return glyphs(messages::message(messages::kMsgKeyPrompt)); }

// The pane records the modes as stty -g gives them before and after the
// program; once the test has looked at what the program left (the file
// "print"), the shell prints numbered lines and a last one without a line
// end.
Program framed(Program p) {
  p.before += "stty -g > modes-g.before\n";
  p.after += "stty -g > modes-g.after\nwhile [ ! -f print ]; do sleep 0.02; done\n";
  p.after += "i=1; while [ $i -le " + std::to_string(kLinesAfter) +
             " ]; do printf 'nachher %d\\n' $i; i=$((i+1)); done; printf 'nachher Ende'\n";
  return p;
}

// The tool itself, started once the test has written its files and "ready";
// the process id goes to "pid" for the signals.
Program krenvato(std::vector<std::string> env = {}) {
  Program p;
  p.command_line = "sh -c " + quoted("echo $$ > pid; exec " + quoted(test_support::krenvato_exe()));
  p.env = std::move(env);
  p.before = "while [ ! -f ready ]; do sleep 0.02; done\n";
  return p;
}

// An interpreter in the session's directory that puts the terminal in
// reverse video, says that it runs, and waits for "go" before it hands the
// command line to the bundled interpreter.
void write_waiting_interpreter(const TmuxSession& t) {
  t.dir().write("interpreter",
                "#!/bin/sh\nprintf '\\033[7m'\n: > started\nwhile [ ! -f go ]; do sleep 0.02; done\nexec " +
                    quoted(test_support::kcmd_exe()) + " \"$@\"\n");
  screen_test::shell_output("chmod +x " + quoted(t.dir().file("interpreter")));
}

std::string log_of(const std::vector<std::string>& names) {
  std::string log = "==========\r\n";
  for (const std::string& n : names) log += "Datei: " + n + "\r\nInhalt\r\n==========\r\n";
  return log;
}

enum class Way { interrupt_key, sigterm, sighup };

struct BreakCase {
  const char* name;
  Program program;
  // Files the run needs, written once the pane runs.
  std::function<void(const TmuxSession&)> prepare;
  // Waits for the moment of the break; false if it never comes.
  std::function<bool(const TmuxSession&)> moment;
  bool pause_first = false;
  Way way = Way::interrupt_key;
  // Written after the break: lets a waiting command end.
  std::string release_file;
  // What stands in front of the break message on its row, and on the row
  // above it (empty: not looked at).
  std::string before_message;
  std::string row_above;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

std::function<bool(const TmuxSession&)> shows(const std::string& text) {
  return [text](const TmuxSession& t) { return t.screen_shows(text, 10000); };
}

std::function<bool(const TmuxSession&)> file_appears(const std::string& name) {
  return [name](const TmuxSession& t) { return TmuxSession::eventually([&] { return t.dir().exists(name); }); };
}

std::vector<BreakCase> cases() {
  std::vector<BreakCase> c;
  const std::string slow = "clear slow:100000:2";
  c.push_back({"InterruptKeyWhileTheScreenFills",
               helper(slow),
               {},
               shows("Zeile 5"),
               false,
               Way::interrupt_key,
               "",
               "",
               "Zeile [0-9]+"});
  c.push_back({"SigtermAfterTheTextAreaScrolled",
               helper(slow),
               {},
               shows("Zeile 40"),
               false,
               Way::sigterm,
               "",
               "",
               "Zeile [0-9]+"});
  c.push_back({"SighupInsideAWrappedLine",
               helper("clear line:" + hex("Start") + " text:" + hex(std::string(120, 'x')) + " until:nie"),
               {},
               shows(std::string(40, 'x')),
               false,
               Way::sighup,
               "",
               "x{40}",
               "x{80}"});
  c.push_back({"SighupWhilePaused", helper(slow), {}, shows("Zeile 10"), true, Way::sighup, "", "", "Zeile [0-9]+"});
  c.push_back({"SigtermWhileACommandLeavesReverseVideo",
               helper("clear lines:5:" + hex("Zeile ") + " text:" + hex("vor") +
                      " cmd:" + hex("printf '\\033[7m'; : > started; while [ ! -f go ]; do sleep 0.02; done")),
               {},
               file_appears("started"),
               false,
               Way::sigterm,
               "go",
               "vor",
               "Zeile 5"});

  // A scan long enough to be seen going on, and still going on when the key
  // arrives (a second or more). Names run on the line as two items each,
  // the name and its blank; a break may come between them.
  c.push_back({"ToolInterruptKeyDuringTheNameScan", krenvato(),
               [](const TmuxSession& t) {
                 std::vector<std::string> many;
                 for (int i = 0; i < 1600000; ++i) {
                   std::string name = "N";  // built by +=: "N" + std::to_string(...) trips g++ 12's -O3 -Wrestrict
                   name += std::to_string(i % 5000);
                   name += ".TXT";
                   many.push_back(name);
                 }
                 t.dir().write("PUSALIDE.LOG", log_of(many));
                 t.dir().write("ready", "");
               },
               shows(".TXT N"), false, Way::interrupt_key, "", " ?(N[0-9]+\\.TXT )*(N[0-9]+\\.TXT)?", ""});
  // A line that never ends: the log's zero bytes are dropped, so the scan's
  // first read goes on for ever unless the break ends it.
  c.push_back({"ToolInterruptKeyInALineThatNeverEnds", krenvato(),
               [](const TmuxSession& t) {
                 std::filesystem::create_symlink("/dev/zero", t.dir().file("PUSALIDE.LOG"));
                 t.dir().write("ready", "");
               },
               shows("Siehe auch"), false, Way::interrupt_key, "", "", "Siehe auch .*"});
  c.push_back({"ToolSighupInASparseLogOfZeros", krenvato(),
               [](const TmuxSession& t) {
                 t.dir().write("PUSALIDE.LOG", "");
                 std::filesystem::resize_file(t.dir().file("PUSALIDE.LOG"), std::uintmax_t{8} << 30);
                 t.dir().write("ready", "");
               },
               shows("Siehe auch"), false, Way::sighup, "", "", "Siehe auch .*"});
  c.push_back({"ToolSighupDuringTheSort", krenvato({"COMSPEC=./interpreter"}),
               [](const TmuxSession& t) {
                 write_waiting_interpreter(t);
                 t.dir().write("PUSALIDE.LOG", log_of({"A", "B", "A"}));
                 t.dir().write("ready", "");
               },
               file_appears("started"), false, Way::sighup, "go", "A B A ", ""});
  // An interpreter that takes no notice of the signal is killed a few
  // seconds after the tool passed it on.
  c.push_back({"ToolSigtermDuringASortThatNeverEnds", krenvato({"COMSPEC=./interpreter"}),
               [](const TmuxSession& t) {
                 t.dir().write("interpreter", "#!/bin/sh\ntrap '' TERM HUP\n: > started\nwhile :; do sleep 0.02; done\n");
                 screen_test::shell_output("chmod +x " + quoted(t.dir().file("interpreter")));
                 t.dir().write("PUSALIDE.LOG", log_of({"A", "B", "A"}));
                 t.dir().write("ready", "");
               },
               file_appears("started"), false, Way::sigterm, "", "A B A ", ""});
  // The interrupt key while the sort runs reaches the command, which ends;
  // the run then ends as a break too, once it has the terminal back.
  c.push_back({"ToolInterruptKeyDuringTheSort", krenvato({"COMSPEC=./interpreter"}),
               [](const TmuxSession& t) {
                 write_waiting_interpreter(t);
                 t.dir().write("PUSALIDE.LOG", log_of({"A", "B", "A"}));
                 t.dir().write("ready", "");
               },
               // The terminal, in the user's modes for the command, echoes the key.
               file_appears("started"), false, Way::interrupt_key, "", "A B A (\\^C)?", ""});
  return c;
}

// The pane's rows, each filled to the full width.
std::vector<std::string> padded_rows(const TmuxSession& t) {
  std::vector<std::string> rows = t.screen();
  for (std::string& r : rows) {
    std::size_t cells = 0;
    for (char ch : r)
      if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++cells;
    if (cells < static_cast<std::size_t>(kColumns)) r += std::string(static_cast<std::size_t>(kColumns) - cells, ' ');
  }
  return rows;
}

// The break message on the screen, perhaps wrapped into the next row: its
// row (1-based) and what stands in front of it there.
struct MessagePlace {
  int row = 0;
  std::string before;
  std::string above;
};

std::optional<MessagePlace> find_message(const TmuxSession& t) {
  std::vector<std::string> rows = padded_rows(t);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string joined = rows[i] + (i + 1 < rows.size() ? rows[i + 1] : "");
    std::size_t at = joined.find(break_message());
    if (at == std::string::npos || at >= rows[i].size()) continue;
    MessagePlace p;
    p.row = static_cast<int>(i) + 1;
    p.before = rows[i].substr(0, at);
    if (i > 0) p.above = rows[i - 1];
    while (!p.above.empty() && p.above.back() == ' ') p.above.pop_back();
    return p;
  }
  return std::nullopt;
}

void expect_message_in_place(const TmuxSession& t, const BreakCase& c) {
  std::optional<MessagePlace> place = find_message(t);
  ASSERT_TRUE(place) << "no break message on the screen";
  EXPECT_TRUE(std::regex_match(place->before, std::regex(c.before_message))) << "in front of it: " << place->before;
  if (!c.row_above.empty()) {
    EXPECT_TRUE(std::regex_match(place->above, std::regex(c.row_above))) << "the row above: " << place->above;
  }
}

class BreakOnTerminal : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakOnTerminal, EndsWithTheTerminalHandedBack) {
  const BreakCase& c = GetParam();
  TmuxSession t(kColumns, kRows, framed(c.program));
  if (c.prepare) c.prepare(t);
  ASSERT_TRUE(c.moment(t)) << "the run never came to the moment of the break";
  if (c.pause_first) {
    t.send_keys("C-s");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  switch (c.way) {
    case Way::interrupt_key:
      t.send_keys("C-c");
      break;
    case Way::sigterm:
      ::kill(t.pid(), SIGTERM);
      break;
    case Way::sighup:
      ::kill(t.pid(), SIGHUP);
      break;
  }
  if (!c.release_file.empty()) t.dir().write(c.release_file, "");
  if (c.way == Way::interrupt_key) {
    // The key prompt waits for a key; its first line end closed the
    // message's line.
    ASSERT_TRUE(t.screen_shows(prompt_row())) << "no key prompt";
    expect_message_in_place(t, c);
    t.answer_prompt("x");
  }
  ASSERT_EQ(t.exit_status(), 130);
  expect_message_in_place(t, c);
  std::optional<MessagePlace> place = find_message(t);
  ASSERT_TRUE(place);
  // On the interactive console the key prompt follows the message in the
  // next row (after a signal it does not wait), and the cursor stands at the
  // start of the row below it.
  int message_end = static_cast<int>(place->before.size() + break_message().size());
  int prompt = place->row + (message_end > kColumns ? 2 : 1);
  EXPECT_EQ(t.row(prompt), prompt_row());
  EXPECT_EQ(t.cursor(), std::make_pair(prompt + 1, 1));
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.dir().read("modes-g.after"), t.dir().read("modes-g.before"));
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_EQ(t.format("#{scroll_region_upper} #{scroll_region_lower}"), "0 " + std::to_string(kRows - 1));

  // The shell's lines scroll the whole screen, the last one on the last row,
  // and carry no attributes.
  t.dir().write("print", "");
  ASSERT_TRUE(t.screen_shows("nachher Ende"));
  EXPECT_EQ(t.row(kRows), "nachher Ende");
  EXPECT_EQ(t.row(kRows - 1), "nachher " + std::to_string(kLinesAfter));
  EXPECT_EQ(t.row(1), "nachher " + std::to_string(kLinesAfter - kRows + 2));
  std::string with_attributes = t.screen_with_attributes();
  EXPECT_EQ(with_attributes.find('\x1b'), std::string::npos) << with_attributes;
}

INSTANTIATE_TEST_SUITE_P(Moments, BreakOnTerminal, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BreakCase>& p) { return std::string(p.param.name); });

}  // namespace
