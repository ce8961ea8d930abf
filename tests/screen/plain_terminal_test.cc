// Terminals that cannot show the screen as drawn: a terminal type without
// control sequences (TERM dumb or unset) gets the stream route's lines in
// glyphs and not one escape sequence; a locale in ISO 8859-15 gets the
// screen with the glyphs that set has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/cp437.h"
#include "messages/messages.h"
#include "tests/screen/tmux_session.h"
#include "tests/support/process_runner.h"
#include "tests/support/pty_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using screen_test::Program;
using screen_test::TmuxSession;

// A name with a byte of the upper half, one with bytes that are terminal
// controls (escape, bell, form feed), one plain.
const std::string kLog = "==========\r\nDatei: C:\\SPIELE\\M\x9aHLE.EXE\r\nx\r\n==========\r\n"
                         "Datei: \x1b[31mROT\x07\x0c" "A.TXT\r\ny\r\n==========\r\nDatei: B.TXT\r\nz\r\n==========\r\n";

// The tool, started once the test has begun recording the pane and written
// the log.
Program krenvato(const std::string& terminal_setup) {
  Program p;
  p.command_line = screen_test::quoted(test_support::krenvato_exe());
  p.before = terminal_setup + "while [ ! -f ready ]; do sleep 0.05; done\n";
  return p;
}

// What the pane's programs wrote, up to the title the session's script sets
// after the program.
std::string recorded_run(const TmuxSession& t) {
  std::string bytes;
  TmuxSession::eventually([&] {
    bytes = t.dir().read("pane.bin");
    return bytes.find("\x1b]2;") != std::string::npos;
  });
  return bytes.substr(0, bytes.find("\x1b]2;"));
}

// Names for the screen route, where control bytes act on the display: an
// upper-half letter that ISO 8859-15 has, two glyphs it lacks.
const std::string kScreenLog = "==========\r\nDatei: C:\\SPIELE\\M\x9aHLE.EXE\r\nx\r\n==========\r\n"
                               "Datei: \xab\xc4.TXT\r\ny\r\n==========\r\n";

TmuxSession& started(TmuxSession& t, const std::string& log = kLog) {
  t.record_output(t.dir().file("pane.bin"));
  t.dir().write("PUSALIDE.LOG", log);
  t.dir().write("ready", "");
  return t;
}

// The stream route's bytes of the same run, into a file.
std::string stream_bytes() {
  test_support::ScratchDir dir;
  dir.write("PUSALIDE.LOG", kLog);
  test_support::RunOptions options;
  options.cwd = dir.path();
  return test_support::run_program(test_support::krenvato_exe(), options).out;
}

// The stream route's lines as a plain UTF-8 terminal gets them: every byte
// as its glyph but the line ends and tabs, 11 and 12 as a line end; the
// terminal's own output processing turns each LF into CR LF.
std::string as_plain_terminal_gets(const std::string& stream) {
  std::string lines;
  for (char c : stream) {
    if (c == '\x0b' || c == '\x0c') lines += "\r\n";
    else if (c == '\r' || c == '\n' || c == '\t') lines += c;
    else lines += messages::glyph_utf8(static_cast<unsigned char>(c));
  }
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct PlainCase {
  const char* name;
  const char* setup;  // shell lines that set the terminal type
};

class PlainTerminal : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainTerminal, GetsTheStreamLinesInGlyphsWithoutAnyControlSequence) {
  Program p = krenvato(GetParam().setup);
  p.before = "printf 'Zeile davor\\n'\n" + p.before;
  TmuxSession t(80, 25, p);
  started(t);
  ASSERT_EQ(t.exit_status(), 0);
  std::string run = recorded_run(t);
  std::string program_bytes = run.substr(run.find("KRENVATO - "));
  EXPECT_EQ(program_bytes.find('\x1b'), std::string::npos);
  EXPECT_EQ(program_bytes, as_plain_terminal_gets(stream_bytes()));
  // Nothing was cleared: the shell's line stays above the banner.
  EXPECT_EQ(t.row(1), "Zeile davor");
  EXPECT_EQ(t.row(2), "KRENVATO - Logfiles PUSALIDE verkleinern.");
  EXPECT_TRUE(t.screen_shows("C:\\SPIELE\\MÜHLE.EXE", 0));
  EXPECT_EQ(t.modes_after(), t.modes_before());
  EXPECT_TRUE(t.cursor_visible());
}

// A report and the key prompt on a plain terminal: glyphs, and still not one
// escape sequence.
TEST(PlainTerminal, ReportAndKeyPromptInGlyphs) {
  Program p;
  p.command_line = screen_test::quoted(test_support::krenvato_exe());
  p.before = "export TERM=dumb\nwhile [ ! -f ready ]; do sleep 0.05; done\n";
  TmuxSession t(80, 25, p);
  t.record_output(t.dir().file("pane.bin"));
  t.dir().write("ready", "");  // no log: "Datei nicht gefunden"
  const std::string prompt = messages::to_charset(messages::message(messages::kMsgKeyPrompt), messages::Charset::utf8);
  ASSERT_TRUE(t.screen_shows(prompt)) << t.row(5);
  EXPECT_TRUE(t.screen_shows(messages::text_of(53) + " in Zeile Keine Zeilennummer in Modul KRENVATO", 0));
  t.answer_prompt("x");
  EXPECT_EQ(t.exit_status(), 53);
  std::string run = recorded_run(t);
  EXPECT_EQ(run.find('\x1b'), std::string::npos);
  EXPECT_NE(run.find(prompt), std::string::npos);
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Types, PlainTerminal,
                         ::testing::Values(PlainCase{"Dumb", "export TERM=dumb\n"},
                                           PlainCase{"Unset", "unset TERM\n"}),
                         [](const auto& p) { return std::string(p.param.name); });

// A screen still, in an ISO 8859-15 locale: the letters that set has as its
// bytes, every other glyph '?', no UTF-8 sequence; the C locale keeps UTF-8.
TEST(Latin9Terminal, DrawsTheScreenWithTheGlyphsOfItsCharacterSet) {
  std::optional<std::string> locales = test_support::latin9_locale_path();
  if (!locales) GTEST_SKIP() << "localedef cannot make " << test_support::kLatin9Locale;
  Program p = krenvato("export LOCPATH=" + screen_test::quoted(*locales) + " LANG=" + test_support::kLatin9Locale +
                      "\n");
  TmuxSession t(80, 25, p);
  started(t, kScreenLog);
  ASSERT_EQ(t.exit_status(), 0);
  std::string run = recorded_run(t);
  EXPECT_NE(run.find("\x1b[?25l"), std::string::npos);  // the screen route
  EXPECT_NE(run.find("C:\\SPIELE\\M\xdcHLE.EXE"), std::string::npos);
  EXPECT_NE(run.find("??.TXT"), std::string::npos);  // one-half and a box line are not in the set
  std::size_t other_upper_half = 0;
  for (char c : run) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b != 0xDC) ++other_upper_half;
  }
  EXPECT_EQ(other_upper_half, 0u);
  // The layout is the screen's: banner at the top, the names on row 4.
  EXPECT_EQ(t.row(1), "KRENVATO - Logfiles PUSALIDE verkleinern.");
  EXPECT_EQ(t.row(4).substr(0, 10), "C:\\SPIELE\\");
  EXPECT_EQ(t.modes_after(), t.modes_before());
}

TEST(Latin9Terminal, CLocaleKeepsUtf8) {
  TmuxSession t(80, 25, krenvato("unset LANG LC_ALL LC_CTYPE\n"));
  started(t, kScreenLog);
  ASSERT_EQ(t.exit_status(), 0);
  std::string run = recorded_run(t);
  EXPECT_NE(run.find("C:\\SPIELE\\M\xc3\x9cHLE.EXE"), std::string::npos);
  EXPECT_NE(run.find("½─.TXT"), std::string::npos);
}

}  // namespace
